/*
 * Turns a count of free bytes into display text, with a fixed error text when the volume gives no
 * figure.
 */
#include "state/free_space_text.h"

#include "util/fs_rules.h"
#include "util/megabyte_text.h"

namespace kelvra {

std::string FreeSpaceText(std::uint64_t bytes) {
  return MegabyteText(static_cast<std::int64_t>(bytes)) + "MB";
}

std::string FreeSpaceTextOf(const std::string& folder) {
  const auto bytes = FreeSpace(folder);
  return bytes ? FreeSpaceText(*bytes) : "Error (DM)";
}

}  // namespace kelvra
