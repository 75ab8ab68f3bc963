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
  bool SetImmutable(bool on) const;

  std::string folder_;
  bool immutable_ = false;
  bool active_ = false;
};

}  // namespace kelvra::test
