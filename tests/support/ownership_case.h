#pragma once
// One failure path of an operation, run under the condition that makes it fail, and what it
// left behind: descriptors still open, names that appeared or went.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra::test {

enum class Condition { None, FullDisk, ReadOnlyTarget };

// `dir` holds the sources; `dir/out` is the folder the operation writes into.
struct OwnershipCase {
  const char* name;
  Condition condition;
  std::function<void(const TempDir& dir)> prepare;
  std::function<void(const TempDir& dir)> act;  // asserts the outcome it expects
};

inline void PrintTo(const OwnershipCase& c, std::ostream* os) {
  *os << c.name;
}

// Prepares, then acts under the condition (a full disk leaves `diskRoom` bytes per file);
// the leaks, or nullopt when this user and file system cannot make the folder read-only.
std::optional<std::vector<std::string>> LeaksOf(const OwnershipCase& c, std::size_t diskRoom);

}  // namespace kelvra::test
