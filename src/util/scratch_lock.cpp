#include "util/scratch_lock.h"

#include <cerrno>
#include <utility>

#include "util/io_error.h"
#include "util/path_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

// Whether taking the lock gives up at once when another process holds it.
enum class LockAttempt { Once, WaitUntilFree };

#ifdef _WIN32
void* OpenLockFile(const std::string& path) {
  HANDLE h = CreateFileW(ToFsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ThrowIoError("Cannot lock the scratch folder: cannot open " + path, static_cast<int>(GetLastError()));
  }
  return h;
}

bool Lock(void* h, LockAttempt attempt) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (attempt == LockAttempt::WaitUntilFree ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}

void CloseLockFile(void* h) {
  CloseHandle(h);
}
#else
int OpenLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    ThrowIoError("Cannot lock the scratch folder: cannot open " + path, errno);
  }
  return fd;
}

bool Lock(int fd, LockAttempt attempt) {
  for (;;) {
    if (::flock(fd, LOCK_EX | (attempt == LockAttempt::WaitUntilFree ? 0 : LOCK_NB)) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

void CloseLockFile(int fd) {
  ::close(fd);  // releases the lock with the last descriptor of this opening
}
#endif

}  // namespace

std::string ScratchFolderLock::LockFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, "TEMP.lock");
}

std::optional<ScratchFolderLock> ScratchFolderLock::TryAcquire(const std::string& programFolder) {
  const Handle handle = OpenLockFile(LockFilePath(programFolder));
  if (!Lock(handle, LockAttempt::Once)) {
    CloseLockFile(handle);
    return std::nullopt;
  }
  return ScratchFolderLock(handle);
}

ScratchFolderLock ScratchFolderLock::Acquire(const std::string& programFolder, const std::function<void()>& waiting) {
  if (auto lock = TryAcquire(programFolder)) {
    return std::move(*lock);
  }
  if (waiting) {
    waiting();
  }
  const std::string path = LockFilePath(programFolder);
  const Handle handle = OpenLockFile(path);
  if (!Lock(handle, LockAttempt::WaitUntilFree)) {
    const int error = errno;
    CloseLockFile(handle);
    ThrowIoError("Cannot lock the scratch folder: " + path, error);
  }
  return ScratchFolderLock(handle);
}

ScratchFolderLock::ScratchFolderLock(ScratchFolderLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)) {}

ScratchFolderLock& ScratchFolderLock::operator=(ScratchFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

ScratchFolderLock::~ScratchFolderLock() {
  Release();
}

void ScratchFolderLock::Release() {
  if (handle_ != kNone) {
    CloseLockFile(handle_);
    handle_ = kNone;
  }
}

}  // namespace kelvra
