#pragma once

#include <cstdint>
#include <string>

namespace kelvra {

// Free bytes in megabytes with two decimals and "MB" right after: 1294467072 -> "1234.50MB".
std::string FreeSpaceText(std::uint64_t bytes);

// The same for the volume that holds `folder`; "Error (DM)" when it cannot be asked.
std::string FreeSpaceTextOf(const std::string& folder);

}  // namespace kelvra
