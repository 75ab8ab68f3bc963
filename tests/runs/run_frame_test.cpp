// The frame the trim, rename and identify runs share: the loop over the selected entries,
// cancelling between entries, options read afresh for each entry, the selection and the
// lines a run leaves behind. One table of the three runs over real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "identify/identify_rom.h"
#include "rename/rename_run.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/test_host.h"
#include "trim/trim_run.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;
using Events = std::vector<std::string>;

enum class RunKind { Trim, Rename, Identify };

void RunOf(RunKind kind, AppState& state, RunHost& host) {
  switch (kind) {
    case RunKind::Trim:
      TrimFiles(state, host);
      break;
    case RunKind::Rename:
      RenameFiles(state, host);
      break;
    case RunKind::Identify:
      IdentifyRom(state, host);
      break;
  }
}

// What each run does in each scene; the scenes are the tests below. "{src}" stands for the
// source folder.
struct FrameCase {
  const char* name;
  RunKind run;
  // Cancel before the second of a.nds, b.nds, c.nds.
  Events cancelEvents;
  Lines cancelTail;  // the log from the cancel line on
  Names cancelSelected;
  Names cancelSource;
  // a.nds, a zip cut short (b.zip), c.nds.
  std::string damagedError;  // a run-ending error; empty: the run goes on (as every run does now)
  Events damagedEvents;      // the handled and progress events
  Lines damagedLines;        // the first lines about b.zip
  std::string damagedLast;   // the run's last line
  Names damagedSelected;
  // Options changed after the first of a.nds, b.nds, c.zip (which holds no ROM).
  Events changedEvents;  // all but the yields, which the archive readers make as well
  Lines changedTail;
  Names changedSource;
  Names changedSelected;
};

// The name alone, for the test listing.
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

const char* const kRunCancelled = "Run cancelled: the remaining files were not processed.";
const char* const kCutShort = "Cannot unpack {src}/b.zip: Unrecognized archive format";

std::vector<FrameCase> Cases() {
  const std::string moon = "0077 - Moon Patrol.NDS";
  return {
      {"Trim",
       RunKind::Trim,
       {"cancel?", "handled 0", "options", "progress 1/3", "cancel?", "yield"},
       {kRunCancelled, "Successfully trimmed 1 roms", "Total size of files untrimmed = 0.13MB (131072 bytes)",
        "Total size of files trimmed = 0.06MB (65536 bytes)", "Total of space saved = 0.06MB (65536 bytes)"},
       {},
       {"a.nds", "a_trim.NDS", "b.nds", "c.nds"},
       "",
       {"handled 0", "progress 1/3", "handled 1", "progress 2/3", "handled 2", "progress 3/3"},
       {"Unpacking b.zip to temp directory", "Error handling b.zip, skipping file",
        std::string("Reason: ") + kCutShort},
       "Total of space saved = 0.13MB (131072 bytes)",
       {"b.zip"},
       {"cancel?", "handled 0", "options", "progress 1/3", "cancel?", "handled 1", "options", "progress 2/3", "cancel?",
        "handled 2", "options", "progress 3/3"},
       {"Starting Trimmer ( 3 ROMs)", "Trimmed a_trim.NDS Saved : 0.06 MB", "Trimmed b.nds Saved : 0.06 MB",
        "Unpacking c.zip to temp directory", "Unpacked succesfully.", "No NDS file found in archive, skipping",
        "Successfully trimmed 2 roms", "Total size of files untrimmed = 0.25MB (262144 bytes)",
        "Total size of files trimmed = 0.13MB (131072 bytes)", "Total of space saved = 0.13MB (131072 bytes)"},
       {"a.nds", "a_trim.NDS", "b.nds", "c.zip"},
       {}},
      {"Rename",
       RunKind::Rename,
       {"cancel?", "options", "handled 0", "progress 1/3", "cancel?"},
       {kRunCancelled, "Renamed 1 ROMs succesfully"},
       {"b.nds", "c.nds"},
       {kStarName, "b.nds", "c.nds"},
       "",
       {"handled 0", "progress 1/3", "progress 2/3", "handled 2", "progress 3/3"},
       {"Extracting archive b.zip", "Error handling b.zip, skipping file", std::string("Reason: ") + kCutShort},
       "Renamed 2 ROMs succesfully",
       {"b.zip"},
       {"cancel?", "options", "handled 0", "progress 1/3", "cancel?", "options", "handled 1", "progress 2/3", "cancel?",
        "options", "progress 3/3"},
       {"Renamed a.nds to Star Harbour Racing.NDS", "Renamed b.nds to " + moon, "Extracting archive c.zip",
        "Extracted...", "No valid ROM in archive", "Renamed 2 ROMs succesfully"},
       {moon, kStarName, "c.zip"},
       {"c.zip"}},
      {"Identify",
       RunKind::Identify,
       {"cancel?", "options", "progress 1/3", "yield", "cancel?"},
       {"Identify cancelled: the remaining files were not looked at."},
       {"a.nds", "b.nds", "c.nds"},
       {"a.nds", "b.nds", "c.nds"},
       "",
       {"progress 1/3", "progress 2/3", "progress 3/3"},
       {"Identify : b.zip", std::string("  ") + kCutShort, "Identify : c.nds"},
       "  Release : number 77, name Moon Patrol, country USA, languages English (1)",
       {"a.nds", "b.zip", "c.nds"},
       {"cancel?", "options", "progress 1/3", "cancel?", "options", "progress 2/3", "cancel?", "options",
        "progress 3/3"},
       {"Identify : c.zip", "  No NDS file found in archive"},
       {"a.nds", "b.nds", "c.zip"},
       {"a.nds", "b.nds", "c.zip"}},
  };
}

class RunFrame : public ::testing::TestWithParam<FrameCase> {
 protected:
  // Selects every entry of the source folder and runs; the log lines.
  Lines Run() {
    f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
    f.state.SourceFileList.SelectAll();
    f.state.StatusLog.ClearLog();
    RunOf(GetParam().run, f.state, host);
    return f.state.StatusLog.Lines();
  }
  [[nodiscard]] std::string InSource(std::string text) const {
    const std::string mark = "{src}";
    if (const std::size_t at = text.find(mark); at != std::string::npos) {
      text.replace(at, mark.size(), f.source);
    }
    return text;
  }
  [[nodiscard]] Lines InSource(Lines lines) const {
    for (std::string& line : lines) {
      line = InSource(line);
    }
    return lines;
  }
  // Up to `n` lines from the last occurrence of `line` on; empty when it is not there.
  static Lines From(const Lines& lines, const std::string& line, std::size_t n) {
    const auto at = std::find(lines.rbegin(), lines.rend(), line);
    if (at == lines.rend()) {
      return {};
    }
    const auto first = at.base() - 1;
    return {first, first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, lines.end() - first))};
  }
  static Lines Last(const Lines& lines, std::size_t n) {
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
  }
  // The cancel checks an entry's own step makes (while an archive unpacks), which come after
  // the entry's options and before its progress, apart from the frame's.
  static Events WithoutChecksInsideSteps(const Events& events, int& inside) {
    Events kept;
    bool inStep = false;
    for (const std::string& event : events) {
      inStep = event == "options" || (inStep && !event.starts_with("progress"));
      if (inStep && event == "cancel?") {
        ++inside;
        continue;
      }
      kept.push_back(event);
    }
    return kept;
  }

  static Events Without(Events events, const std::string& kind) {
    std::erase_if(events, [&](const std::string& event) { return event.rfind(kind, 0) == 0; });
    return events;
  }

  RenameFixture f;
  TestHost host;  // the first entry has the default options, the later ones host.options
};

TEST_P(RunFrame, ACancelStopsBeforeTheNextEntry) {
  const FrameCase& c = GetParam();
  WriteRom(f.Src("a.nds"), StarRom());
  WriteRom(f.Src("b.nds"), MoonRom());
  WriteRom(f.Src("c.nds"), MoonRom());
  host.cancelAfter = 1;
  const Lines lines = Run();
  EXPECT_EQ(host.events, c.cancelEvents);
  EXPECT_EQ(From(lines, c.cancelTail.front(), lines.size()), c.cancelTail) << "the cancel line and what follows it";
  EXPECT_EQ(f.SelectedNames(), c.cancelSelected);
  EXPECT_EQ(f.SourceContent(), c.cancelSource);
}

TEST_P(RunFrame, ADamagedZip) {
  const FrameCase& c = GetParam();
  WriteRom(f.Src("a.nds"), StarRom());
  WriteZip(f.Src("b.zip"), {FileEntry("rom.nds", IncompressibleRom(MoonRom()))});
  std::vector<std::uint8_t> zip = ReadBytes(f.Src("b.zip"));
  zip.resize(zip.size() / 2);  // a download cut short
  WriteBytes(f.Src("b.zip"), zip);
  WriteRom(f.Src("c.nds"), MoonRom());
  Lines lines;
  std::string error;
  try {
    lines = Run();
  } catch (const std::exception& e) {
    error = e.what();
    lines = f.state.StatusLog.Lines();
  }
  EXPECT_EQ(error, InSource(c.damagedError));
  EXPECT_EQ(Without(Without(Without(host.events, "cancel?"), "options"), "yield"), c.damagedEvents);
  EXPECT_EQ(From(lines, c.damagedLines.front(), c.damagedLines.size()), InSource(c.damagedLines));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.damagedLast);
  EXPECT_EQ(f.SelectedNames(), c.damagedSelected);
}

TEST_P(RunFrame, OptionsChangedDuringTheRunApplyToTheNextEntry) {
  const FrameCase& c = GetParam();
  WriteRom(f.Src("a.nds"), StarRom());
  WriteRom(f.Src("b.nds"), MoonRom());
  WriteZip(f.Src("c.zip"), {FileEntry("readme.txt", "no ROM here")});
  // The first entry trims to a copy and gets the plain name; the others trim in place and
  // get the release number.
  host.perEntry = {RunOptions{}};
  host.options.PermanentTrim = true;
  host.options.IncludeReleaseNumber = true;
  host.options.DashReleaseNumber = true;
  const Lines lines = Run();
  int inside = 0;
  EXPECT_EQ(WithoutChecksInsideSteps(Without(host.events, "yield"), inside), c.changedEvents);
  if (c.run != RunKind::Identify) {
    EXPECT_GT(inside, 0) << "the zip's unpacking asks for a cancel too";
  }
  EXPECT_EQ(Last(lines, c.changedTail.size()), c.changedTail);
  EXPECT_EQ(f.SourceContent(), c.changedSource);
  EXPECT_EQ(f.SelectedNames(), c.changedSelected);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunFrame, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kelvra
