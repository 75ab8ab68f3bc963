/*
 * Integer arithmetic alone, so no floating-point error can shift a digit; the sign goes back on
 * last.
 */
#include "util/megabyte_text.h"

namespace kelvra {

std::string MegabyteText(std::int64_t bytes) {
  constexpr std::uint64_t kMiB = 1048576;
  // Magnitude without overflow, INT64_MIN included.
  const std::uint64_t magnitude =
      bytes < 0 ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
  const std::uint64_t whole = magnitude / kMiB;
  const std::uint64_t rest = magnitude % kMiB;
  // Splitting off whole megabytes keeps the multiplication by 100 from overflowing. Half a divisor
  // rounds: 131072 gives (13107200 + 524288) / 1048576 = 13.
  const std::uint64_t hundredths = whole * 100 + (rest * 100 + kMiB / 2) / kMiB;
  std::string cents = std::to_string(hundredths % 100);
  if (cents.size() < 2) {
    cents.insert(0, "0");
  }
  return (bytes < 0 ? "-" : "") + std::to_string(hundredths / 100) + "." + cents;
}

}  // namespace kelvra
