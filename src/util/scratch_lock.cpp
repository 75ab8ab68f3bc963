#include "util/scratch_lock.h"

#include <cerrno>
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

UniqueFd OpenLockFile(const std::string& path) {
  UniqueFd file = UniqueFd::Open(
      path, {.access = FileAccess::ReadWrite, .creation = FileCreation::OpenOrCreate, .followLink = false});
  if (!file.IsOpen()) {
    ThrowIoError("Cannot lock the scratch folder: cannot open " + path, errno);
  }
  return file;
}

#ifdef _WIN32
bool Lock(const UniqueFd& file, bool wait) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  auto* h = reinterpret_cast<HANDLE>(_get_osfhandle(file.Get()));
  return LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}
#else
bool Lock(const UniqueFd& file, bool wait) {
  for (;;) {
    if (::flock(file.Get(), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}
#endif

}  // namespace

std::string ScratchFolderLock::LockFilePath(const std::string& programFolder) {
  return JoinPath(programFolder, "TEMP.lock");
}

std::optional<ScratchFolderLock> ScratchFolderLock::TryAcquire(const std::string& programFolder) {
  UniqueFd file = OpenLockFile(LockFilePath(programFolder));
  if (!Lock(file, false)) {
    return std::nullopt;
  }
  return ScratchFolderLock(std::move(file));
}

ScratchFolderLock ScratchFolderLock::Acquire(const std::string& programFolder, const std::function<void()>& waiting) {
  if (auto lock = TryAcquire(programFolder)) {
    return std::move(*lock);
  }
  if (waiting) {
    waiting();
  }
  const std::string path = LockFilePath(programFolder);
  UniqueFd file = OpenLockFile(path);
  if (!Lock(file, true)) {
    const int error = errno;
    ThrowIoError("Cannot lock the scratch folder: " + path, error);
  }
  return ScratchFolderLock(std::move(file));
}

}  // namespace kelvra
