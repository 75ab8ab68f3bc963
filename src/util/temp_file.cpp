#include "util/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/stale_temps.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvra {

std::optional<TempFileGuard> TempFileGuard::TryBeside(const std::string& target, int& error) {
  constexpr int kAttempts = 100;  // a name is only lost to a cleanup's glance or a stranger's file
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = TempPathBeside(target);
    UniqueFd lock = CreateLockedTemp(path);
    if (lock.IsOpen()) {
      return TempFileGuard(std::move(path), std::move(lock));
    }
    error = errno;
    if (error != EEXIST && error != EAGAIN) {
      break;
    }
  }
  return std::nullopt;
}

TempFileGuard TempFileGuard::Beside(const std::string& target) {
  int error = 0;
  std::optional<TempFileGuard> guard = TryBeside(target, error);
  if (!guard) {
    ThrowIoError("Cannot write " + target, error);
  }
  return std::move(*guard);
}

TempFileGuard::TempFileGuard(TempFileGuard&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)), keep_(std::exchange(other.keep_, true)) {}

TempFileGuard::~TempFileGuard() {
  if (!keep_) {
    // Removed while still locked: no cleanup can take it for abandoned in between. Where an
    // open file cannot be removed, the lock goes first.
    ReleaseLockFirst();
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path_), ec);
  }
}

void TempFileGuard::ReleaseLockFirst() noexcept {
#ifdef _WIN32
  lock_ = UniqueFd();
#endif
}

void TempFileGuard::CommitTo(const std::string& target) {
  ReleaseLockFirst();
  RenameReplacing(path_, target);  // the lock moves with the file, and goes with the guard
  keep_ = true;
}

bool TempFileGuard::ClaimName(const std::string& target) {
  ReleaseLockFirst();
  if (!RenameNoReplace(path_, target)) {
    return false;
  }
  keep_ = true;
  return true;
}

bool TempFileGuard::TakeFrom(const std::string& source) {
  UniqueFd moved = UniqueFd::Open(source, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
  if (!moved.IsOpen() || !lock_.IsOpen() || TryLockTemp(moved) == TempLock::Held) {
    return false;
  }
#ifdef _WIN32
  moved = UniqueFd();
  lock_ = UniqueFd();
  if (!MoveFileExW(ToFsPath(source).c_str(), ToFsPath(path_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
#else
  // Over our own empty placeholder, so that the name is never free for another file meanwhile.
  if (std::rename(source.c_str(), path_.c_str()) != 0) {
    return false;
  }
#endif
  lock_ = std::move(moved);
  return true;
}

}  // namespace kelvra
