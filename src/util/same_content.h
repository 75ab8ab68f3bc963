#pragma once
// Whether a file already holds what would be written over it: the gate's test before it lets
// a file give way, and before it deletes a source whose content is held elsewhere.

#include <cstdint>
#include <string>

namespace kelvra {

enum class ContentMatch {
  Identical,  // the same bytes
  SameRom,    // one is the other cut shorter, and what the longer holds beyond is one fill byte
  Different,  // anything else, or a file that cannot be read
};

// Compares the first `length` bytes of `source` (all of it when length < 0) with all of
// `target`. Reads both in step, so a difference near the start costs little.
ContentMatch CompareContent(const std::string& source, std::int64_t length, const std::string& target);

}  // namespace kelvra
