/*
 * Takes an exclusive system lock on a lock file and ties it to an object's lifetime. TryAcquire
 * and Acquire open the file, lock that descriptor and only then wrap it in a ScratchFolderLock,
 * whose existence therefore means the lock was obtained. A process-wide count follows these
 * objects so that HeldByThisProcess can answer without touching the file.
 */
#include "util/scratch_lock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "util/io_error.h"
#include "util/path_names.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace kelvra {

namespace {

constexpr std::chrono::milliseconds kCancelCheckInterval{200};

// Counts locks, not folders: with locks on two program folders it is 2, and it does not tell which
// ones are held.
std::atomic<int> heldLocks{0};

// Whether taking the lock gives up at once when another process holds it.
enum class LockAttempt { Once, WaitUntilFree };

UniqueFd OpenLockFile(const std::string& path) {
  UniqueFd file = UniqueFd::Open(
      path, {.access = FileAccess::ReadWrite, .creation = FileCreation::OpenOrCreate, .followLink = false});
  if (!file.IsOpen()) {
    ThrowRunEndingError("Cannot lock the scratch folder: cannot open " + path, errno);
  }
  return file;
}

#ifdef _WIN32
bool Lock(const UniqueFd& file, LockAttempt attempt, const std::string& /*path*/) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (attempt == LockAttempt::WaitUntilFree ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  auto* h = reinterpret_cast<HANDLE>(_get_osfhandle(file.Get()));
  // Locks one byte at offset 0. Windows allows a locked range past the end of a file, so an empty
  // lock file serves as well.
  return LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}
#else
// False only when another process holds the lock; any other failure (ENOLCK on a network
// file system, EOPNOTSUPP) would never pass by waiting, so it ends the run.
bool Lock(const UniqueFd& file, LockAttempt attempt, const std::string& path) {
  for (;;) {
    if (::flock(file.Get(), LOCK_EX | (attempt == LockAttempt::WaitUntilFree ? 0 : LOCK_NB)) == 0) {
      return true;
    }
    if (errno == EWOULDBLOCK) {
      return false;
    }
    // EINTR means a signal broke off the call, so the loop simply tries again.
    if (errno != EINTR) {
      ThrowRunEndingError("Cannot lock the scratch folder with " + path, errno);
    }
  }
}
#endif

}  // namespace

// `file` must already be locked, as this is the one place that counts up. Moving an object hands
// its count on with the descriptor.
ScratchFolderLock::ScratchFolderLock(UniqueFd file) : file_(std::move(file)) {
  ++heldLocks;
}

ScratchFolderLock& ScratchFolderLock::operator=(ScratchFolderLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up and leaves the count; the one moved in was counted when it
    // was made.
    if (file_.IsOpen()) {
      --heldLocks;
    }
    file_ = std::move(other.file_);
  }
  return *this;
}

ScratchFolderLock::~ScratchFolderLock() {
  // A moved-from object holds no open file and must not count down a second time.
  if (file_.IsOpen()) {
    --heldLocks;
  }
}

bool ScratchFolderLock::HeldByThisProcess() {
  return heldLocks.load() > 0;
}

std::string ScratchFolderLock::LockFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, "TEMP.lock");
}

// Each call opens the file anew, so a second attempt within this process is refused too while the
// first lock lives.
std::optional<ScratchFolderLock> ScratchFolderLock::TryAcquire(const std::string& programFolder) {
  const std::string path = LockFilePath(programFolder);
  UniqueFd file = OpenLockFile(path);
  if (!Lock(file, LockAttempt::Once, path)) {
    return std::nullopt;
  }
  return ScratchFolderLock(std::move(file));
}

std::optional<ScratchFolderLock> ScratchFolderLock::Acquire(const std::string& programFolder,
                                                            const std::function<void()>& waiting,
                                                            const std::function<bool()>& cancelled) {
  const std::string path = LockFilePath(programFolder);
  UniqueFd file = OpenLockFile(path);
  if (Lock(file, LockAttempt::Once, path)) {
    return ScratchFolderLock(std::move(file));
  }
  if (waiting) {
    waiting();
  }
  if (!cancelled) {
    if (!Lock(file, LockAttempt::WaitUntilFree, path)) {
      const int error = errno;
      ThrowRunEndingError("Cannot lock the scratch folder: " + path, error);
    }
    return ScratchFolderLock(std::move(file));
  }
  // A lock call cannot be interrupted portably, so the wait tries again between short sleeps.
  while (!cancelled()) {
    std::this_thread::sleep_for(kCancelCheckInterval);
    if (Lock(file, LockAttempt::Once, path)) {
      return ScratchFolderLock(std::move(file));
    }
  }
  return std::nullopt;
}

}  // namespace kelvra
