#pragma once
// A real exFAT file system for a test program: an image made by mkfs.exfat, attached to a
// loop device and mounted through exfat-fuse, as a flash cart's microSD card is seen. It is
// unmounted when the object goes, and also when the process dies of a signal (a failed check
// under a sanitizer); the loop device detaches itself once the mount is gone.

#include <cstdint>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kelvra::test {

class ExfatCard {
 public:
  // The mounted card, or nullptr with the reason in `why` (not root, no FUSE, tools missing).
  static std::unique_ptr<ExfatCard> Mount(std::uint64_t bytes, std::string& why);
  ExfatCard(const ExfatCard&) = delete;
  ExfatCard& operator=(const ExfatCard&) = delete;
  ~ExfatCard();

  [[nodiscard]] const std::string& Path() const { return mountPoint_; }
  // A fresh folder on the card.
  [[nodiscard]] std::string Folder(const std::string& name) const;

 private:
  ExfatCard() = default;
  TempDir base_;
  std::string mountPoint_;
};

// Whether a skipped exFAT test must count as a failure (KELVRA_REQUIRE_EXFAT=1, set by CI).
bool ExfatRequired();

}  // namespace kelvra::test
