#pragma once
// A real XFS file system with reflink for a test program (see support/loop_mount.h).

#include <cstdint>
#include <memory>
#include <string>

#include "support/loop_mount.h"

namespace kelvra::test {

class XfsVolume : public LoopMount {
 public:
  // The mounted volume, or nullptr with the reason in `why` (not root, no XFS, tools missing).
  static std::unique_ptr<XfsVolume> Mount(std::uint64_t bytes, std::string& why);

 private:
  XfsVolume() = default;
};

// Whether a skipped XFS test must count as a failure (KELVRA_REQUIRE_XFS=1, set by CI).
bool XfsRequired();

}  // namespace kelvra::test
