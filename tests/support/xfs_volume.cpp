/*
 * Describes an XFS volume to the shared loop mount code, and reads the switch that makes XFS
 * mandatory.
 */
#include "support/xfs_volume.h"

#include <cstdlib>

namespace kelvra::test {

bool XfsRequired() {
  const char* value = std::getenv("KELVRA_REQUIRE_XFS");
  // Just the exact value "1" counts; "true" or an empty value doesn't.
  return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<XfsVolume> XfsVolume::Mount(std::uint64_t bytes, std::string& why) {
  const LoopMountRecipe xfs{.kind = "XFS",
                            .name = "volume",
                            .format = {"mkfs.xfs", "-q", "-m", "reflink=1"},
                            .formatPackage = "xfsprogs",
                            .mount = {"mount", "-t", "xfs"},
                            .mountHint = "kernel without XFS?",
                            .superMagic = 0x58465342};
  // make_unique can't reach the private constructor.
  std::unique_ptr<XfsVolume> volume(new XfsVolume());
  if (!volume->MakeAndMount(xfs, bytes, why)) {
    return nullptr;
  }
  return volume;
}

}  // namespace kelvra::test
