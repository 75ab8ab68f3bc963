#pragma once
// What tells two copies of a file apart cheaply and reliably enough to decide that a source
// may go: its name, its length and the CRC-32 of its bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra {

struct FileDigest {
  std::string name;  // a bare file name, or an archive entry's stored name
  std::int64_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const FileDigest&) const = default;
};

// CRC-32 (the zip checksum) continued over more bytes; start with 0.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size);

// The digest of the file at `path`, named by its file name; nullopt when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::string& path);

// Whether `held` contains `wanted`: an entry of exactly that name, size and checksum.
bool HoldsDigest(const std::vector<FileDigest>& held, const FileDigest& wanted);

}  // namespace kelvra
