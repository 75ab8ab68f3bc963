#pragma once

#include <string>
#include <vector>

namespace kelvra::test {

struct BatchResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  [[nodiscard]] std::vector<std::string> Lines() const;  // stdout split into lines
};

// Runs kelvra-batch with these arguments; `fileSizeLimit` > 0 caps the size of files it may
// write (a full disk, as the process sees it).
BatchResult RunBatch(const std::vector<std::string>& args, long fileSizeLimit = 0);

}  // namespace kelvra::test
