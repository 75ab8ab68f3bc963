/*
 * Reads a file block by block into a running CRC-32 and length, and looks the resulting digest up
 * in a list. Memory use stays at one block however large the file is.
 */
#include "util/file_digest.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "util/file_io.h"
#include "util/path_names.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

constexpr std::size_t kBlock = 1U << 20U;

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    // zlib counts in uInt, which may be narrower than size_t: with 32 bits, 5 GiB goes as
    // 4294967295 bytes and then 1073741825.
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    value = crc32(value, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  FileDigest digest{FileNameOf(path), 0, 0};
  // A FIFO reads as empty instead of waiting for a writer.
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .nonBlocking = true});
  if (!file.IsOpen()) {
    return std::nullopt;
  }
  std::vector<unsigned char> buffer(kBlock);
  for (;;) {
    const ReadResult got = ReadSome(file, buffer.data(), buffer.size());
    if (got.error != 0) {
      // A failure midway drops the partial sum, so a digest never covers only part of what was
      // read.
      return std::nullopt;
    }
    if (got.bytes == 0) {
      return digest;
    }
    digest.crc = UpdateCrc32(digest.crc, buffer.data(), got.bytes);
    digest.size += static_cast<std::int64_t>(got.bytes);
  }
}

bool HoldsDigest(const std::vector<FileDigest>& held, const FileDigest& wanted) {
  return std::find(held.begin(), held.end(), wanted) != held.end();
}

}  // namespace kelvra
