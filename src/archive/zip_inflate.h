#pragma once
// The zip reader's own path for the archives nearly every collection holds: stored and deflated
// entries, unencrypted, with UTF-8 (or ASCII) names. Deflate is decoded by ISA-L, about twice as
// fast as zlib, whose inflate and CRC-32 were most of a zip trim's time. Anything else (other
// methods, encryption, links, names in a legacy code page, a directory that does not add up) is
// left to libarchive, which read every zip before.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace kelvra {

class EntrySink;
class UnpackBudget;

struct PlainZipEntry {
  std::string name;  // as stored, UTF-8
  bool folder = false;
  bool deflated = false;  // else stored
  std::uint32_t crc = 0;
  std::int64_t packedSize = 0;
  std::int64_t size = 0;
  std::int64_t dataOffset = 0;  // the first byte of the entry's data in the archive
};

// The entries of the zip in `file`, in the order their data lies in it (the order libarchive
// hands them out), or nothing when the archive is not one this path reads.
std::optional<std::vector<PlainZipEntry>> ReadPlainZipDirectory(const UniqueFd& file);

// Decodes the entry into `sink`, charging each block to `budget` before it is written. Returns
// the empty text when the entry's bytes and CRC-32 match its directory record; otherwise why not.
std::string InflateZipEntry(const UniqueFd& file, const PlainZipEntry& entry, EntrySink& sink, UnpackBudget& budget);

}  // namespace kelvra
