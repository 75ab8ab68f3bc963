#pragma once
// What an operation that fails must leave as it found it: the descriptors this process holds
// open and the names in the folders it wrote to (no temporary file beside a target).

#include <map>
#include <string>
#include <vector>

namespace kelvra::test {

// This process's open descriptors, each with what it refers to (/proc/self/fd).
std::map<int, std::string> OpenDescriptors();

// The names in `folder` itself, sorted; empty when it cannot be listed.
std::vector<std::string> FolderNames(const std::string& folder);

// Snapshots the descriptors and the folders' names now; Leaks() names what differs later.
class OwnershipProbe {
 public:
  explicit OwnershipProbe(std::vector<std::string> folders);
  // Empty when nothing changed; otherwise one line per descriptor left open or closed and
  // per name that appeared or went.
  [[nodiscard]] std::vector<std::string> Leaks() const;

 private:
  std::map<int, std::string> descriptors_;
  std::vector<std::string> folders_;
  std::vector<std::vector<std::string>> names_;
};

}  // namespace kelvra::test
