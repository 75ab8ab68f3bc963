#pragma once

#include <cstdint>
#include <string>

namespace kelvra {

// Bytes as megabytes with exactly two decimals, rounded half away from zero on the exact
// value: 134217728 gives "128.00", 131072 gives "0.13".
std::string MegabyteText(std::int64_t bytes);

}  // namespace kelvra
