#include "util/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

constexpr std::size_t kBlock = 1U << 20U;

std::size_t NextStep(std::int64_t remaining) {
  return static_cast<std::size_t>(remaining < 0 ? static_cast<std::int64_t>(kBlock)
                                                : std::min<std::int64_t>(remaining, kBlock));
}

// Through the program's own buffer; 0, or the error code of the failed step.
int CopyThroughBuffer(const UniqueFd& in, const UniqueFd& out, std::int64_t& remaining) {
  if (remaining == 0) {
    return 0;  // all copied by the kernel: the buffer is not even allocated
  }
  static thread_local std::vector<char> buffer(kBlock);
  while (remaining != 0) {
    const ReadResult got = ReadSome(in, buffer.data(), NextStep(remaining));
    if (got.error != 0) {
      return got.error;
    }
    if (got.bytes == 0) {
      return 0;  // end of the source
    }
    if (const int error = WriteAll(out, buffer.data(), got.bytes); error != 0) {
      return error;
    }
    if (remaining > 0) {
      remaining -= static_cast<std::int64_t>(got.bytes);
    }
  }
  return 0;
}

#ifndef _WIN32
// Moves `remaining` bytes (all when negative) inside the kernel, which shares the blocks where
// the file system can (reflink). Leaves in `remaining` what is still to copy: all of it when the
// kernel cannot copy between these files. 0, or the error code of the failed step.
int KernelCopy(const UniqueFd& in, const UniqueFd& out, std::int64_t& remaining, bool& sourceEnded) {
  constexpr std::int64_t kLargestStep = std::int64_t{1} << 30U;
  while (remaining != 0) {
    const auto step = static_cast<std::size_t>(remaining < 0 ? kLargestStep : std::min(remaining, kLargestStep));
    const ssize_t moved = ::copy_file_range(in.Get(), nullptr, out.Get(), nullptr, step, 0);
    if (moved < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        return 0;  // not between these files: the buffer goes on from here
      }
      return errno;
    }
    if (moved == 0) {
      sourceEnded = true;
      return 0;
    }
    if (remaining > 0) {
      remaining -= moved;
    }
  }
  return 0;
}

// The unit of the source's file system in which blocks can be shared.
std::int64_t SharingBlock(const UniqueFd& in) {
  struct stat info {};
  return ::fstat(in.Get(), &info) == 0 && info.st_blksize > 0 ? info.st_blksize : 4096;
}
#endif

// Copies until `remaining` bytes moved (all when negative) or the source ends; 0, or the
// error code of the failed step. The kernel copies where it can.
int CopyRange(const UniqueFd& in, const UniqueFd& out, std::int64_t remaining) {
#ifndef _WIN32
  // The whole blocks in one go and the tail after them: a range that ends inside a block cannot
  // share it, and the file system would copy the whole range instead.
  const std::int64_t tail = remaining > 0 ? remaining % SharingBlock(in) : 0;
  std::int64_t whole = remaining - tail;
  bool sourceEnded = false;
  if (const int error = KernelCopy(in, out, whole, sourceEnded); error != 0 || sourceEnded) {
    return error;
  }
  remaining = whole + tail;
  if (whole == 0) {
    if (const int error = KernelCopy(in, out, remaining, sourceEnded); error != 0 || sourceEnded) {
      return error;
    }
  }
#endif
  return CopyThroughBuffer(in, out, remaining);
}

}  // namespace

void CopyFileBytes(const std::string& source, const std::string& target, std::int64_t length,
                   const std::string& shownAs) {
  const std::string& named = shownAs.empty() ? target : shownAs;
  if (source.find('\0') != std::string::npos || target.find('\0') != std::string::npos) {
    ThrowIoError("Cannot copy to " + named, EINVAL);
  }
  // A FIFO neither holds a file's bytes nor may keep the copy waiting for a writer.
  const UniqueFd in = UniqueFd::Open(source, {.access = FileAccess::Read, .nonBlocking = true});
  if (!in.IsOpen()) {
    ThrowIoError("Cannot open " + source, errno);
  }
  if (!IsRegularFile(in)) {
    ThrowIoError("Cannot open " + source, EINVAL);
  }
  UniqueFd out = UniqueFd::Open(target, {.access = FileAccess::Write, .creation = FileCreation::CreateNew});
  int openError = out.IsOpen() ? 0 : errno;
  // New, so ours: gone again unless the copy completes. A file already there is written only
  // when it is an empty one of ours (TempFileGuard::Beside made it, and removes it on failure).
  TempFileGuard created(target);
  if (openError == EEXIST) {
    created.Keep();
    out = UniqueFd::Open(target, {.access = FileAccess::Write, .followLink = false});
    openError = !out.IsOpen() ? errno : (!IsRegularFile(out) || FileLengthOf(out) != 0) ? EEXIST : 0;
  }
  if (openError != 0) {
    created.Keep();
    ThrowIoError("Cannot create " + named, openError);
  }
  int error = CopyRange(in, out, length);
  const int closeError = out.CloseReportingError();
  if (error == 0) {
    error = closeError;
  }
  if (error != 0) {
    ThrowIoError("Cannot copy " + source + " to " + named, error);
  }
  created.Keep();
}

}  // namespace kelvra
