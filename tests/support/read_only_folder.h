#pragma once
// A folder in which no file can be created, renamed or deleted while this lives. For an
// ordinary user the owner's write permission is taken away; root passes over permissions,
// so for root the folder is made immutable instead, where the file system allows it.

#include <string>

namespace kelvra::test {

class ScopedReadOnlyFolder {
 public:
  explicit ScopedReadOnlyFolder(std::string folder);
  ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
  ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;
  ~ScopedReadOnlyFolder();
  // False when the folder could not be made read-only (the test should be skipped).
  [[nodiscard]] bool Active() const { return active_; }

 private:
  std::string folder_;
  bool immutable_ = false;
  bool active_ = false;
};

// Sets or clears the immutable flag of a file or folder, which even root cannot write through.
// False where the file system keeps no such flag or the caller may not change it (not root).
bool SetImmutable(const std::string& path, bool on);

}  // namespace kelvra::test
