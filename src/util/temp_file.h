#pragma once
// A file we write under a name of our own and then rename into place, or drop. Whoever holds
// the guard owns the name: leaving the scope without committing removes what lies there.

#include <string>
#include <utility>

namespace kelvra {

class TempFileGuard {
 public:
  // Guards `path`, a name this program created and nobody else uses.
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  // Guards a fresh name beside `target` (TempPathBeside).
  static TempFileGuard Beside(const std::string& target);
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  TempFileGuard(TempFileGuard&& other) noexcept;
  TempFileGuard& operator=(TempFileGuard&&) = delete;
  ~TempFileGuard();  // removes the file unless kept or committed

  [[nodiscard]] const std::string& Path() const { return path_; }
  // The file stays where it is: it was moved away, or the caller keeps it.
  void Keep() { keep_ = true; }
  // Renames the file over `target` in one step (ReplaceFile) and keeps it; raises IoError
  // on failure, and the file is then removed with the guard.
  void CommitTo(const std::string& target);

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace kelvra
