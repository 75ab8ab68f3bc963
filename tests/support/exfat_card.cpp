/*
 * Describes an exFAT image to LoopMount, which does the formatting and mounting, and reads the
 * switch that makes a skipped test count.
 */
#include "support/exfat_card.h"

#include <cstdlib>

namespace kelvra::test {

bool ExfatRequired() {
  const char* value = std::getenv("KELVRA_REQUIRE_EXFAT");
  // Only exactly "1" counts; unset or "true" does not.
  return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<ExfatCard> ExfatCard::Mount(std::uint64_t bytes, std::string& why) {
  const LoopMountRecipe exfat{.kind = "exFAT",
                              .name = "card",
                              .format = {"mkfs.exfat"},
                              .formatPackage = "exfatprogs",
                              .mount = {"mount.exfat-fuse"},
                              .mountHint = "mount.exfat-fuse: package exfat-fuse, /dev/fuse",
                              .superMagic = 0x65735546};  // FUSE's
  // make_unique cannot reach the private constructor.
  std::unique_ptr<ExfatCard> card(new ExfatCard());
  if (!card->MakeAndMount(exfat, bytes, why)) {
    return nullptr;
  }
  return card;
}

}  // namespace kelvra::test
