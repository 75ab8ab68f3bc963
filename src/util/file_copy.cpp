#include "util/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "util/io_error.h"
#include "util/path_names.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

constexpr std::size_t kBlock = 1U << 20U;

#ifndef _WIN32
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Copies until `remaining` bytes moved or the source ends; returns false with errno set.
bool CopyRange(int in, int out, std::int64_t& remaining, bool& kernelCopy) {
  while (remaining != 0) {
    const auto want = static_cast<std::size_t>(remaining < 0 ? static_cast<std::int64_t>(kBlock)
                                                             : std::min<std::int64_t>(remaining, kBlock));
    ssize_t moved = -1;
    if (kernelCopy) {
      moved = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      static thread_local std::vector<char> buffer(kBlock);
      moved = ::read(in, buffer.data(), want);
      if (moved > 0) {
        for (ssize_t done = 0; done < moved;) {
          const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(moved - done));
          if (w < 0) {
            if (errno == EINTR) {
              continue;
            }
            return false;
          }
          done += w;
        }
      }
    }
    if (moved < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (moved == 0) {
      return true;  // end of the source
    }
    if (remaining > 0) {
      remaining -= moved;
    }
  }
  return true;
}
#endif

}  // namespace

void CopyFileBytes(const std::string& source, const std::string& target, std::int64_t length) {
  if (source.find('\0') != std::string::npos || target.find('\0') != std::string::npos) {
    ThrowIoError("Cannot copy to " + target, EINVAL);
  }
#ifdef _WIN32
  std::ifstream in(ToFsPath(source), std::ios::binary);
  if (!in) {
    ThrowIoError("Cannot open " + source, EACCES);
  }
  std::ofstream out(ToFsPath(target), std::ios::binary | std::ios::trunc);
  if (!out) {
    ThrowIoError("Cannot create " + target, EACCES);
  }
  std::vector<char> buffer(kBlock);
  std::int64_t remaining = length;
  while (remaining != 0 && in) {
    const auto want = remaining < 0 ? kBlock : static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBlock));
    in.read(buffer.data(), static_cast<std::streamsize>(want));
    const auto got = in.gcount();
    out.write(buffer.data(), got);
    if (remaining > 0) {
      remaining -= got;
    }
    if (got == 0) {
      break;
    }
  }
  out.close();
  if (!out || in.bad()) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(target), ec);
    ThrowIoError("Cannot write " + target, EIO);
  }
#else
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    ThrowIoError("Cannot open " + source, errno);
  }
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0) {
    ThrowIoError("Cannot create " + target, errno);
  }
  std::int64_t remaining = length;
  bool kernelCopy = true;
  bool ok = CopyRange(in.get(), out.get(), remaining, kernelCopy);
  int error = ok ? 0 : errno;
  if (::close(out.release()) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(target.c_str());
    ThrowIoError("Cannot copy " + source + " to " + target, error);
  }
#endif
}

}  // namespace kelvra
