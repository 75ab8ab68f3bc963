#pragma once
// One run at a time per scratch folder: a run that uses TempFolder holds an exclusive lock
// on the file "TEMP.lock" beside it (in the folder given, which holds TEMP) as long as it runs, so a
// second window or kelvra-batch started from the same program folder never shares it.
// The lock goes with the process, also when it dies; the lock file itself stays.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "util/unique_fd.h"

namespace kelvra {

class ScratchFolderLock {
 public:
  // The lock, or nullopt when another run holds it now. Raises IoError when the lock file
  // cannot be created or opened (a program folder that is not writable).
  static std::optional<ScratchFolderLock> TryAcquire(const std::string& programFolder);
  // Waits until the lock is free; `waiting` runs once, before the wait, when it must wait.
  // Without `cancelled` the wait blocks until the holder lets go, and the result always
  // holds the lock. With it, the wait looks at it a few times a second and gives up, with
  // nullopt, once it answers true. Raises IoError as TryAcquire does.
  static std::optional<ScratchFolderLock> Acquire(const std::string& programFolder,
                                                  const std::function<void()>& waiting = {},
                                                  const std::function<bool()>& cancelled = {});

  static std::string LockFilePath(const std::string& programFolder);

  // Whether a lock of this process is held now: only then may a run that failed empty the
  // scratch folder, which another run may be using otherwise.
  static bool HeldByThisProcess();

  // The lock goes with the last descriptor of the lock file's opening.
  ScratchFolderLock(ScratchFolderLock&&) noexcept = default;
  ScratchFolderLock& operator=(ScratchFolderLock&& other) noexcept;
  ScratchFolderLock(const ScratchFolderLock&) = delete;
  ScratchFolderLock& operator=(const ScratchFolderLock&) = delete;
  ~ScratchFolderLock();

 private:
  explicit ScratchFolderLock(UniqueFd file);

  UniqueFd file_;
};

}  // namespace kelvra
