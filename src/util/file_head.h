#pragma once
// The first bytes of a file together with the existence test of DiskFileExists, from one
// open: a run that reads every file's header and then renames it needs no second look.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra {

struct FileHead {
  std::vector<std::uint8_t> bytes;  // up to the count asked for; fewer when the file is shorter
  // What DiskFileExists says: a regular file (no link), not read-only, opened for reading
  // and writing.
  bool readWrite = false;
};

// Reads the first `count` bytes of the file, following a link as a plain open would; a file
// that cannot be opened gives no bytes. Never raises.
FileHead ReadFileHead(const std::string& path, std::size_t count);

}  // namespace kelvra
