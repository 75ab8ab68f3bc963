/*
 * Keeps a running account of one archive: BeginEntry adds to the bytes granted and Charge to the
 * bytes written, and a written total above the grants or the disk limit raises UnpackBoundError.
 * An entry therefore has to be begun before its chunks are charged.
 */
#include "archive/unpack_budget.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "archive/archive_entry_checks.h"
#include "archive/unpack_progress.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

[[noreturn]] void Refuse(const std::string& archivePath, const std::string& reason) {
  throw UnpackBoundError("Cannot unpack " + archivePath + ": " + reason);
}

}  // namespace

// The free space is capped to the signed range before the reserve is taken off. With 100 MiB free
// the limit is 36 MiB; with 10 MiB free it is negative, and the first charge is refused.
UnpackBudget::UnpackBudget(std::string archivePath, std::optional<std::uint64_t> freeBytes, std::function<void()> check)
    : archive_(std::move(archivePath)),
      diskLimit_(freeBytes ? static_cast<std::int64_t>(
                                 std::min<std::uint64_t>(*freeBytes, std::numeric_limits<std::int64_t>::max())) -
                                 kDiskReserve
                           : std::numeric_limits<std::int64_t>::max()),
      check_(std::move(check)) {}

void UnpackBudget::Check() const {
  if (check_) {
    check_();
  }
}

void UnpackBudget::BeginEntry(const std::string& name, std::int64_t declaredSize) {
  Check();
  if (++entries_ > kMaxArchiveEntries) {
    Refuse(archive_, "it holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
  }
  const bool rom = UpperText(ExtensionOf(BareEntryName(name))) == ".NDS";
  if (rom && declaredSize > kLargestRomImage) {
    Refuse(archive_, EntryProblem(name, "is larger than any DS image (" + std::to_string(declaredSize) + " bytes)"));
  }
  if (declaredSize > 0 && written_ + declaredSize > diskLimit_) {
    Refuse(archive_, EntryProblem(name, "would leave less than " + std::to_string(kDiskReserve >> 20U) +
                                            " MiB free on the disk of the temp folder"));
  }
  // A .nds entry declaring 1 MiB is granted 512 MiB, while a text file declaring 1 MiB gets just
  // that.
  granted_ += rom || declaredSize < 0 ? kLargestRomImage : declaredSize;
}

void UnpackBudget::Charge(std::int64_t bytes) {
  written_ += bytes;
  if (written_ > granted_) {
    Refuse(archive_, "it unpacks to more than its entries may hold (" + std::to_string(granted_) + " bytes)");
  }
  if (written_ > diskLimit_) {
    Refuse(archive_, "it would leave less than " + std::to_string(kDiskReserve >> 20U) +
                         " MiB free on the disk of the temp folder");
  }
  // Granted bytes go to the scratch folder or, for a tail held back, through its check: either
  // way the entry has unpacked that far.
  ReportUnpacked(bytes);
  // Runs last, so the chunk is already counted and reported if the check raises.
  Check();
}

}  // namespace kelvra
