#pragma once
// A file we write under a name of our own and then rename into place, or drop. Whoever holds
// the guard owns the name: leaving the scope without committing removes what lies there.
// A guard made by Beside also holds the file's lock from its creation on, so that no cleanup,
// of this process or another, takes it for abandoned while it lives (RemoveStaleTemps).

#include <optional>
#include <string>
#include <utility>

#include "util/unique_fd.h"

namespace kelvra {

class TempFileGuard {
 public:
  // Guards `path`, a name of the caller's own, not of the temporaries' pattern (which only
  // Beside hands out); the guard holds no lock.
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  // Creates a new, empty file under a fresh name beside `target` (TempPathBeside) and holds
  // its lock. Whoever writes it opens Path() as an existing file (or writes through
  // Descriptor()). Raises IoError "Cannot write TARGET: ..." when no file can be made there.
  static TempFileGuard Beside(const std::string& target);
  // Beside without raising: nullopt when no file can be made, and `error` then says why.
  static std::optional<TempFileGuard> TryBeside(const std::string& target, int& error);
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  TempFileGuard(TempFileGuard&& other) noexcept;
  TempFileGuard& operator=(TempFileGuard&&) = delete;
  ~TempFileGuard();  // removes the file unless kept or committed

  [[nodiscard]] const std::string& Path() const { return path_; }
  // The locked file, open for reading and writing (Beside only).
  [[nodiscard]] const UniqueFd& Descriptor() const { return lock_; }
  // The file stays where it is: it was moved away, or the caller keeps it.
  void Keep() { keep_ = true; }
  // Renames the file over `target` in one step (RenameReplacing) and keeps it; raises IoError
  // on failure, and the file is then removed with the guard.
  void CommitTo(const std::string& target);
  // Renames the file to `target` only where that name is free (RenameNoReplace); true when
  // it took the name. Otherwise the file stays ours, to be removed with the guard.
  [[nodiscard]] bool ClaimName(const std::string& target);
  // Moves the file `source` (same file system) under this guard's name in place of the empty
  // file made by Beside, locking it before it takes the name. False, with nothing moved, when
  // that cannot be done.
  [[nodiscard]] bool TakeFrom(const std::string& source);

 private:
  TempFileGuard(std::string path, UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  // Before the file is renamed or removed: where an open file cannot be, its lock goes first.
  void ReleaseLockFirst() noexcept;

  std::string path_;
  UniqueFd lock_;  // open and locked as long as the file bears a temporary's name
  bool keep_ = false;
};

}  // namespace kelvra
