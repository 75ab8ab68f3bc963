#pragma once
// The bounds of one archive's unpacking: how many entries, how many bytes in all, and how
// close to a full disk. Every reader asks before an entry and charges each chunk it
// writes, so a refusal comes before the scratch folder passes the bound; the caller's
// check (for cancel) runs at the same points.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archive/archive_error.h"

namespace kelvra {

// The largest DS image there is: the most a ROM entry may unpack to.
inline constexpr std::int64_t kLargestRomImage = std::int64_t{512} << 20U;
inline constexpr std::int64_t kMaxArchiveEntries = 10000;
// Left free on the scratch folder's disk whatever an archive holds.
inline constexpr std::int64_t kDiskReserve = std::int64_t{64} << 20U;

// Raised by the caller's check to stop an unpack that the user cancelled.
struct UnpackCancelled {};

// An archive refused for passing the bounds; the caller empties the scratch folder.
class UnpackBoundError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

class UnpackBudget {
 public:
  // `check` runs before each entry and with each chunk; it may raise (UnpackCancelled).
  // `freeBytes`: the free space of the scratch folder's disk, when known.
  UnpackBudget(std::string archivePath, std::optional<std::uint64_t> freeBytes, std::function<void()> check = {});

  // Before an entry's data: counts it and grants its bytes (a ROM up to the largest image,
  // any other file its declared size, or the largest image when it declares none). Raises
  // UnpackBoundError past the entry count, or when its declared size would pass the bound.
  void BeginEntry(const std::string& name, std::int64_t declaredSize);
  // Charges written bytes; raises UnpackBoundError before the total passes what was granted
  // or comes closer than the reserve to a full disk. Bytes it lets through are reported to
  // the thread's UnpackProgressScope.
  void Charge(std::int64_t bytes);
  // The caller's check alone.
  void Check() const;

 private:
  std::string archive_;
  std::int64_t diskLimit_;  // bytes that may be written before the reserve is reached
  std::function<void()> check_;
  std::int64_t entries_ = 0;
  std::int64_t granted_ = 0;
  std::int64_t written_ = 0;
};

}  // namespace kelvra
