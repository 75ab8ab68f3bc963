/*
 * Moves bytes between memory and an open descriptor, and turns the short counts and interruptions
 * of the system calls into whole transfers or an error code. Retrying repeats a call that a signal
 * cut off; the loops around it go on after a short transfer. On Windows the calls that take an
 * offset seek first and so move the file position, while pread and pwrite leave it alone. Failures
 * come back as errno values, read straight after the failing call.
 */
#include "util/file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace kelvra {

namespace {

#ifdef _WIN32
// The C runtime counts in unsigned int.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30U;

// A request above 1 GiB is cut to that and comes back as a short count, so whoever wants more has
// to ask again.
long long ReadOnce(int fd, void* into, std::size_t size) {
  return ::_read(fd, into, static_cast<unsigned>(std::min(size, kMaxTransfer)));
}

long long WriteOnce(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min(size, kMaxTransfer)));
}

bool Seek(int fd, std::int64_t offset) {
  return ::_lseeki64(fd, offset, SEEK_SET) >= 0;
}
#endif

// Repeats a call that a signal interrupted before it moved anything.
template <typename Call>
long long Retrying(Call call) {
  for (;;) {
    const long long n = call();
    // errno says something only when n is negative, so n is tested first.
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

}  // namespace

int WriteAll(const UniqueFd& file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long long n = Retrying([&]() -> long long {
#ifdef _WIN32
      return WriteOnce(file.Get(), bytes + done, size - done);
#else
      return ::write(file.Get(), bytes + done, size - done);
#endif
    });
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      return ENOSPC;  // a write that moves nothing has no room left
    }
    // If the first write took 60 of 100 bytes, the next round offers the 40 that start at bytes +
    // 60.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAllAt(const UniqueFd& file, const void* data, std::size_t size, std::int64_t offset) {
#ifdef _WIN32
  if (!Seek(file.Get(), offset)) {
    return errno;
  }
  return WriteAll(file, data, size);
#else
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long long n = Retrying([&]() -> long long {
      return ::pwrite(file.Get(), bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
    if (n < 0) {
      return errno;
    }
    // Taken as a full disk, as in WriteAll; without this the loop would never end.
    if (n == 0) {
      return ENOSPC;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
#endif
}

ReadResult ReadAt(const UniqueFd& file, void* into, std::size_t size, std::int64_t offset) {
  ReadResult result;
  auto* bytes = static_cast<char*>(into);
#ifdef _WIN32
  if (!Seek(file.Get(), offset)) {
    result.error = errno;
    return result;
  }
#endif
  while (result.bytes < size) {
    const long long n = Retrying([&]() -> long long {
#ifdef _WIN32
      return ReadOnce(file.Get(), bytes + result.bytes, size - result.bytes);
#else
      return ::pread(file.Get(), bytes + result.bytes, size - result.bytes,
                     static_cast<off_t>(offset) + static_cast<off_t>(result.bytes));
#endif
    });
    // The bytes read before the failure stay counted, so a caller must look at `error` and not at
    // `bytes` alone.
    if (n < 0) {
      result.error = errno;
      break;
    }
    // The file ended: `bytes` stays below `size` and `error` stays 0.
    if (n == 0) {
      break;
    }
    result.bytes += static_cast<std::size_t>(n);
  }
  return result;
}

ReadResult ReadSome(const UniqueFd& file, void* into, std::size_t size) {
  const long long n = Retrying([&]() -> long long {
#ifdef _WIN32
    return ReadOnce(file.Get(), into, size);
#else
    return ::read(file.Get(), into, size);
#endif
  });
  // Zero bytes with no error means the end of the file; a count merely smaller than `size` does
  // not. ReadAll relies on this.
  ReadResult result;
  if (n < 0) {
    result.error = errno;
  } else {
    result.bytes = static_cast<std::size_t>(n);
  }
  return result;
}

std::string ReadAll(const UniqueFd& file, int& error) {
  std::string text;
  std::array<char, 65536> block{};
  error = 0;
  for (;;) {
    const ReadResult got = ReadSome(file, block.data(), block.size());
    text.append(block.data(), got.bytes);
    // Tested before the end of the file, since a failed read gives zero bytes as well. The text
    // read so far is still returned.
    if (got.error != 0) {
      error = got.error;
      return text;
    }
    if (got.bytes == 0) {
      return text;
    }
  }
}

std::int64_t FileLengthOf(const UniqueFd& file) {
#ifdef _WIN32
  struct _stat64 st {};
  return ::_fstat64(file.Get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
#else
  struct stat st {};
  return ::fstat(file.Get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
#endif
}

bool IsRegularFile(const UniqueFd& file) {
#ifdef _WIN32
  struct _stat64 st {};
  return ::_fstat64(file.Get(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  // Asks the descriptor and not a path, so a rename in the meantime cannot change the answer. A
  // failed fstat counts as not regular.
  struct stat st {};
  return ::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

int SyncToDisk(const UniqueFd& file) {
#ifdef _WIN32
  return ::_commit(file.Get()) == 0 ? 0 : errno;
#else
  return ::fsync(file.Get()) == 0 ? 0 : errno;
#endif
}

}  // namespace kelvra
