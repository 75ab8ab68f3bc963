#pragma once

#include <cstdint>
#include <string>

namespace kelvra {

// Copies the first `length` bytes of `source` (all of it when length < 0) into `target`: a new
// file, or the empty temporary a TempFileGuard made (which stays locked meanwhile). Uses the
// kernel's copy where it can. Raises IoError on any failure; a `target` it created is then
// removed, one of a guard goes with the guard.
// `shownAs` names the target in errors where `target` is a temporary name beside it.
void CopyFileBytes(const std::string& source, const std::string& target, std::int64_t length,
                   const std::string& shownAs = {});

}  // namespace kelvra
