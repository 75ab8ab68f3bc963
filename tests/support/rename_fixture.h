#pragma once
// A full rename run over real files: a program folder with its scratch folder, a source
// folder, a release database that knows two made-up releases, and ROM builders for them.

#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "support/trim_fixture.h"

namespace kelvra::test {

// "Star Harbour Racing" (key SPACEGAMEAXYEA3F) and "Moon Patrol" (key MOONGAMEAMNE1234).
RomSpec StarRom();
RomSpec MoonRom();
inline constexpr const char* kStarName = "Star Harbour Racing.NDS";
inline constexpr const char* kMoonName = "Moon Patrol.NDS";
// The release database that knows both, as a program folder holds it.
inline constexpr const char* kStarAndMoonDatabase =
    "[SPACEGAMEAXYEA3F]\r\nRelease No=123\r\nName=Star Harbour Racing\r\nCountry=EUR\r\nLanguages=English\r\n"
    "[MOONGAMEAMNE1234]\r\nRelease No=77\r\nName=Moon Patrol\r\nCountry=USA\r\nLanguages=English\r\n";

// A plain ROM of one release (a.nds) and a zip holding the other (b.zip), in `folder`.
void WriteStarAndMoon(const std::string& folder);
// Each word of the batch tool's --repack, and the names a rename with it leaves of what
// WriteStarAndMoon wrote.
struct RepackWordCase {
  const char* word;
  std::vector<std::string> output;
};
const std::vector<RepackWordCase>& RepackWordCases();

// A ROM of `spec` whose bytes after the header are pseudo-random: it does not compress.
std::vector<std::uint8_t> IncompressibleRom(const RomSpec& spec);

class RenameFixture {
 public:
  RenameFixture();
  // Runs RenameFiles over these entries of the source folder; the log lines it wrote.
  std::vector<std::string> Rename(const std::vector<std::string>& names);
  void UseDatabase(const std::string& text);
  [[nodiscard]] std::string Src(const std::string& name) const { return source + "/" + name; }
  [[nodiscard]] std::vector<std::string> SourceContent() const { return ListTree(source); }
  [[nodiscard]] std::vector<std::string> ScratchContent() const { return ListTree(state.TempFolder); }
  // The names still selected in the source list after the run.
  [[nodiscard]] std::vector<std::string> SelectedNames() const;

  TempDir dir;
  std::string source;
  AppState state;
  TestHost host;
};

// The line of a source that a repack deleted once `outputName` held everything it held.
inline std::string DeletedLine(const std::string& sourcePath, const std::string& outputName) {
  return "Deleted " + sourcePath + ": everything it held is in " + outputName;
}

// Unpacks `archive` with the 7z tool into a fresh folder below `scratch`; that folder's tree.
// Proves what the archive holds independently of our own reader.
std::vector<std::string> ContentBy7z(const std::string& archive, const TempDir& scratch, std::string* folder = nullptr);
// Every entry of `archive` as `7z l -slt` lists it, sorted.
std::vector<std::string> EntriesBy7z(const std::string& archive);

}  // namespace kelvra::test
