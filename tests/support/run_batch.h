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

// The ordinary user the tests run programs as where permissions matter.
inline constexpr unsigned kNobody = 65534;
// Runs kelvra-batch as that user (with setpriv; needs root), with only `environment`
// ("NAME=value" each) as its environment.
BatchResult RunBatchAsNobody(const std::vector<std::string>& args, const std::vector<std::string>& environment);

}  // namespace kelvra::test
