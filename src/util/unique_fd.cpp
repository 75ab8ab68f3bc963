/*
 * Opens and closes file descriptors through the platform's own calls and moves the duty to close
 * them from one object to another. Open turns a FileOpenMode into flags with OpenFlags and wraps
 * what the system returns, so a failed open is an object holding -1. Each close goes through
 * CloseDescriptor, and giving a descriptor up puts -1 in its place, which later closes take as
 * nothing to do.
 */
#include "util/unique_fd.h"

#include <cerrno>
#include <utility>

#include "util/io_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "util/path_names.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

int CloseDescriptor(int fd) {
#ifdef _WIN32
  return ::_close(fd) == 0 ? 0 : errno;
#else
  // Linux frees the descriptor even when close fails, also on EINTR: never close it twice.
  return ::close(fd) == 0 ? 0 : errno;
#endif
}

#ifdef _WIN32
int OpenFlags(const FileOpenMode& mode) {
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode.access) {
    case FileAccess::Read:
      flags |= _O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= _O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= _O_RDWR;
      break;
  }
  switch (mode.creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateNew:
      flags |= _O_CREAT | _O_EXCL;
      break;
    case FileCreation::CreateOrEmpty:
      flags |= _O_CREAT | _O_TRUNC;
      break;
    case FileCreation::OpenOrCreate:
      flags |= _O_CREAT;
      break;
  }
  return flags;
}
#else
int OpenFlags(const FileOpenMode& mode) {
  // Set in the open call itself, so no other thread can fork and exec between the open and a later
  // fcntl and leak the descriptor.
  int flags = O_CLOEXEC;
  switch (mode.access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (mode.creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateNew:
      // O_EXCL makes the check and the creation one step; a link under that name counts as taken
      // too.
      flags |= O_CREAT | O_EXCL;
      break;
    case FileCreation::CreateOrEmpty:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::OpenOrCreate:
      flags |= O_CREAT;
      break;
  }
  if (!mode.followLink) {
    flags |= O_NOFOLLOW;
  }
  if (mode.nonBlocking) {
    flags |= O_NONBLOCK;
  }
  return flags;
}
#endif

}  // namespace

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) {
      CloseDescriptor(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) {
    const int saved = errno;  // leaving a scope must not change the reason a caller is about to report
    CloseDescriptor(fd_);
    errno = saved;
  }
}

UniqueFd UniqueFd::Open(const std::string& path, const FileOpenMode& mode) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;  // the system call would cut the name short
    return {};
  }
#ifdef _WIN32
  int fd = -1;
  // Only the owner's write bit counts here: 0666 gives a writable file, 0444 a read-only one.
  const int permissions = (mode.permissions & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  const errno_t error = ::_wsopen_s(&fd, ToFsPath(path).c_str(), OpenFlags(mode), _SH_DENYNO, permissions);
  if (error != 0) {
    errno = error;
    return {};
  }
  return UniqueFd(fd);
#else
  return UniqueFd(::open(path.c_str(), OpenFlags(mode), static_cast<mode_t>(mode.permissions)));
#endif
}

int UniqueFd::Release() noexcept {
  return std::exchange(fd_, -1);
}

int UniqueFd::CloseReportingError() noexcept {
  if (fd_ < 0) {
    return 0;
  }
  // fd_ is cleared before the close, so a close that fails is not tried again by the destructor.
  return CloseDescriptor(std::exchange(fd_, -1));
}

void UniqueFd::Close(const std::string& what) {
  if (const int error = CloseReportingError(); error != 0) {
    ThrowIoError(what, error);
  }
}

}  // namespace kelvra
