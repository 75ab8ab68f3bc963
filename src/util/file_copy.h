#pragma once

#include <cstdint>
#include <string>

namespace kelvra {

// Copies the first `length` bytes of `source` (all of it when length < 0) into the new file
// `target`, which must not exist yet. Uses the kernel's copy where it can. Raises IoError on
// any failure and then leaves no `target` behind.
void CopyFileBytes(const std::string& source, const std::string& target, std::int64_t length);

}  // namespace kelvra
