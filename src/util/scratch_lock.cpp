#include "util/scratch_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>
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

constexpr std::chrono::milliseconds kCancelCheckInterval{200};

#ifdef _WIN32
void* OpenLockFile(const std::string& path) {
  HANDLE h = CreateFileW(ToFsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ThrowIoError("Cannot lock the scratch folder: cannot open " + path, static_cast<int>(GetLastError()));
  }
  return h;
}

bool Lock(void* h, bool wait) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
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

bool Lock(int fd, bool wait) {
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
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
  if (!Lock(handle, false)) {
    CloseLockFile(handle);
    return std::nullopt;
  }
  return ScratchFolderLock(handle);
}

std::optional<ScratchFolderLock> ScratchFolderLock::Acquire(const std::string& programFolder,
                                                            const std::function<void()>& waiting,
                                                            const std::function<bool()>& cancelled) {
  const std::string path = LockFilePath(programFolder);
  ScratchFolderLock lock(OpenLockFile(path));  // closes the file on every way out
  if (Lock(lock.handle_, false)) {
    return lock;
  }
  if (waiting) {
    waiting();
  }
  if (!cancelled) {
    if (!Lock(lock.handle_, true)) {
      const int error = errno;
      ThrowIoError("Cannot lock the scratch folder: " + path, error);
    }
    return lock;
  }
  // A lock call cannot be interrupted portably, so the wait tries again between short sleeps.
  while (!cancelled()) {
    std::this_thread::sleep_for(kCancelCheckInterval);
    if (Lock(lock.handle_, false)) {
      return lock;
    }
  }
  return std::nullopt;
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
