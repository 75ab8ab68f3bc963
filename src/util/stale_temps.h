#pragma once
// Temporary files beside their targets (".NAME.kelvra-PID-N.tmp"). Each is created holding an
// exclusive lock on it for as long as it lives (TempFileGuard holds the descriptor), so one is
// abandoned exactly when its lock can be taken: a process number says nothing across PID
// namespaces (containers, sandboxed packages), a lock does.

#include <string>

#include "util/unique_fd.h"

namespace kelvra {

// Whether `name` has the pattern of this program's temporary files.
bool IsTempName(const std::string& name);

// Creates `path` new, for reading and writing, and takes its lock. Not open when that fails,
// errno then saying why: EEXIST when the name is taken, EAGAIN when a cleanup reclaimed the
// name before the lock was ours (the caller takes another name).
UniqueFd CreateLockedTemp(const std::string& path);

enum class TempLock {
  Taken,       // ours now
  Held,        // another open file holds it: its maker lives
  Unsupported  // the file system keeps no locks: nothing can be proven
};

// Takes the lock of `file` without waiting.
TempLock TryLockTemp(const UniqueFd& file);

// Removes the abandoned temporary files directly in `folder`: regular files of the pattern
// whose lock nobody holds. Once per folder and process. Nothing else is touched.
void RemoveStaleTemps(const std::string& folder);

}  // namespace kelvra
