#pragma once
// A trim run over real files: a program folder with its scratch folder, a source folder,
// and archives of each kind holding generated ROMs.

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/run_host.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

namespace kelvra::test {

enum class ArchiveKind { Zip, Rar, SevenZip };

const char* ExtensionOf(ArchiveKind kind);  // ".zip", ".rar", ".7z"
std::string KindName(ArchiveKind kind);     // for test names
// Writes an archive of this kind (RAR 5 for ".rar") holding the entries.
void WriteArchive(ArchiveKind kind, const std::string& path, const std::vector<FixtureEntry>& entries);

class FixedOptionsHost : public RunHost {
 public:
  RunOptions CurrentOptions() override { return options; }
  void YieldPoint() override { ++yields; }
  RunOptions options;
  int yields = 0;
};

class TrimFixture {
 public:
  TrimFixture();
  // Runs TrimFiles over these entries of the source folder; the log lines it wrote.
  std::vector<std::string> Trim(const std::vector<std::string>& names);

  TempDir dir;
  std::string source;
  AppState state;
  FixedOptionsHost host;
};

}  // namespace kelvra::test
