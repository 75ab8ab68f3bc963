/*
 * Runs one case in its own temporary folder and reports how descriptors and names differ after the
 * act.
 */
#include "support/ownership_case.h"

#include "support/file_size_limit.h"
#include "support/ownership_probe.h"
#include "support/read_only_folder.h"

namespace kelvra::test {

std::optional<std::vector<std::string>> LeaksOf(const OwnershipCase& c, std::size_t diskRoom) {
  TempDir dir;
  const std::string out = dir.Folder("out");
  c.prepare(dir);
  // Taken after prepare, so the sources it made are not reported.
  const OwnershipProbe probe({dir.Path(), out});
  {
    // The block's end lifts the condition before the probe looks again.
    std::optional<ScopedFileSizeLimit> fullDisk;
    std::optional<ScopedReadOnlyFolder> readOnly;
    if (c.condition == Condition::FullDisk) {
      fullDisk.emplace(diskRoom);
    } else if (c.condition == Condition::ReadOnlyTarget) {
      readOnly.emplace(out);
      if (!readOnly->Active()) {
        return std::nullopt;
      }
    }
    c.act(dir);
  }
  return probe.Leaks();
}

}  // namespace kelvra::test
