#pragma once
// A trim run over real files: a program folder with its scratch folder, a source folder,
// and archives of each kind holding generated ROMs.

#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kelvra::test {

class TrimFixture {
 public:
  TrimFixture();
  // Runs TrimFiles over these entries of the source folder; the log lines it wrote.
  std::vector<std::string> Trim(const std::vector<std::string>& names);

  TempDir dir;
  std::string source;
  AppState state;
  TestHost host;
};

}  // namespace kelvra::test
