#include "util/file_digest.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "util/path_names.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

constexpr std::size_t kBlock = 1U << 20U;

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    value = crc32(value, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  FileDigest digest{FileNameOf(path), 0, 0};
  std::vector<unsigned char> buffer(kBlock);
#ifdef _WIN32
  FILE* file = _wfopen(ToFsPath(path).c_str(), L"rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    digest.crc = UpdateCrc32(digest.crc, buffer.data(), got);
    digest.size += static_cast<std::int64_t>(got);
    if (got < buffer.size()) {
      const bool failed = std::ferror(file) != 0;
      std::fclose(file);
      return failed ? std::nullopt : std::optional<FileDigest>(digest);
    }
  }
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) {
      ::close(fd);
      return digest;
    }
    digest.crc = UpdateCrc32(digest.crc, buffer.data(), static_cast<std::size_t>(got));
    digest.size += got;
  }
#endif
}

bool HoldsDigest(const std::vector<FileDigest>& held, const FileDigest& wanted) {
  return std::find(held.begin(), held.end(), wanted) != held.end();
}

}  // namespace kelvra
