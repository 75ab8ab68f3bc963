#pragma once

#include <string>

namespace kelvra::test {

// A fresh folder for one test, removed with everything in it (read-only entries included).
class TempDir {
 public:
  TempDir();
  // A fresh folder below `base` instead of the system's temporary folder.
  explicit TempDir(const std::string& base);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  [[nodiscard]] const std::string& Path() const { return path_; }
  // Path() joined with a relative name.
  [[nodiscard]] std::string operator/(const std::string& name) const;
  // Creates the subfolder and returns its path.
  std::string Folder(const std::string& name) const;

 private:
  std::string path_;
};

void MakeReadOnly(const std::string& path);
bool Exists(const std::string& path);

}  // namespace kelvra::test
