#pragma once
// A real file system for a test program: a sparse image file, formatted, attached to a loop
// device and mounted below a temporary folder. It is unmounted when the object goes, and also
// when the process dies of a signal (a failed check under a sanitizer); the loop device detaches
// itself once the mount is gone. Mounting needs root.

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra::test {

// How one kind of file system is made and mounted.
struct LoopMountRecipe {
  std::string kind;                 // as the reasons for a failure name it, e.g. "XFS"
  std::string name;                 // of the image file and the mount point's folder
  std::vector<std::string> format;  // the mkfs command, the image's path appended
  std::string formatPackage;        // the package that has the mkfs command
  std::vector<std::string> mount;   // the mount command, the device and the mount point appended
  std::string mountHint;            // what to look at when mounting fails
  long superMagic = 0;              // what statfs says a mounted one is
};

class LoopMount {
 public:
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  ~LoopMount();

  [[nodiscard]] const std::string& Path() const { return mountPoint_; }
  // A fresh folder on the mounted file system.
  [[nodiscard]] std::string Folder(const std::string& name) const;

 protected:
  LoopMount() = default;
  // Makes a `bytes` large file system as `recipe` says and mounts it at Path(). False with the
  // reason in `why` (not root, tools missing, no kernel support).
  bool MakeAndMount(const LoopMountRecipe& recipe, std::uint64_t bytes, std::string& why);

 private:
  TempDir base_;
  std::string mountPoint_;
};

}  // namespace kelvra::test
