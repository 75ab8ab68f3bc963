#pragma once
// A real XFS file system with reflink for a test program: a sparse image made by mkfs.xfs,
// attached to a loop device and mounted. It is unmounted when the object goes, and also when
// the process dies of a signal; the loop device detaches itself once the mount is gone.

#include <cstdint>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kelvra::test {

class XfsVolume {
 public:
  // The mounted volume, or nullptr with the reason in `why` (not root, no XFS, tools missing).
  static std::unique_ptr<XfsVolume> Mount(std::uint64_t bytes, std::string& why);
  XfsVolume(const XfsVolume&) = delete;
  XfsVolume& operator=(const XfsVolume&) = delete;
  ~XfsVolume();

  [[nodiscard]] const std::string& Path() const { return mountPoint_; }

 private:
  XfsVolume() = default;
  TempDir base_;
  std::string mountPoint_;
};

// Whether a skipped XFS test must count as a failure (KELVRA_REQUIRE_XFS=1, set by CI).
bool XfsRequired();

}  // namespace kelvra::test
