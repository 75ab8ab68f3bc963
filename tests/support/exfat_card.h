#pragma once
// A real exFAT file system for a test program, mounted through exfat-fuse as a flash cart's
// microSD card is seen (see support/loop_mount.h).

#include <cstdint>
#include <memory>
#include <string>

#include "support/loop_mount.h"

namespace kelvra::test {

class ExfatCard : public LoopMount {
 public:
  // The mounted card, or nullptr with the reason in `why` (not root, no FUSE, tools missing).
  static std::unique_ptr<ExfatCard> Mount(std::uint64_t bytes, std::string& why);

 private:
  ExfatCard() = default;
};

// Whether a skipped exFAT test must count as a failure (KELVRA_REQUIRE_EXFAT=1, set by CI).
bool ExfatRequired();

}  // namespace kelvra::test
