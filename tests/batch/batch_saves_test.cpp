#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rom/rom_saves.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/save_runs.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::Holding;
using test::kSaveLayouts;
using test::LayoutSaveBytes;
using test::ReadText;
using test::SaveRunCase;
using test::TempDir;
using test::Tree;
using test::TreeOf;
using test::WriteText;

// The ROM "roms/a.nds" with a save in every layout, in a temporary folder of its own.
class SavesFixture : public ::testing::Test {
 protected:
  [[nodiscard]] test::BatchResult Batch(const std::vector<std::string>& args) const { return folders.Batch(args); }
  void ExpectSavesAt(const std::vector<std::set<std::string>>& places, const std::string& out) const {
    folders.ExpectSavesAt(places, out);
  }

  test::SaveRunFolders folders;
  const TempDir& dir = folders.dir;
  std::string prog = folders.prog;
  std::string roms = folders.roms;
};

// One table of runs, also run on the exFAT card.
class SavesFollowTheirRom : public ::testing::TestWithParam<SaveRunCase> {};

TEST_P(SavesFollowTheirRom, EveryLayoutLandsUnderTheNewNameAndUndoPutsItBack) {
  test::CheckSaveRun(GetParam(), {}, test::SaveSet::EveryLayout);
}

// NAME.sav alone behaves as it always has, wherever the other layouts went.
TEST_P(SavesFollowTheirRom, NameSavAloneGoesWhereItAlwaysHas) {
  test::CheckSaveRun(GetParam(), {}, test::SaveSet::NameSavAlone);
}

TEST_P(SavesFollowTheirRom, DryRunListsEveryMoveAndChangesNothing) {
  SaveRunCase run = GetParam();
  if (run.args[0] == "untrim") {
    return;  // no dry run: an untrim changes no name
  }
  run.args.insert(run.args.begin() + 1, "--dry-run");
  const test::SaveRunFolders folders({}, test::SaveSet::EveryLayout, run.trimmedRom);
  const Tree before = TreeOf(folders.dir.Path());
  const auto result = folders.Batch(run.args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(TreeOf(folders.dir.Path()), before);
  // Each save the real run would move or copy.
  for (std::size_t i = 1; i < kSaveLayouts.size(); ++i) {
    const std::string save = std::string(kSaveLayouts.at(i)).substr(5);
    const bool moves = run.places[i] != std::set<std::string>{kSaveLayouts.at(i)};
    EXPECT_EQ(result.out.find(" its save " + save + " to ") != std::string::npos, moves) << save << result.out;
  }
  // NAME.sav: said as it always was where it is renamed, and as a copy into an output folder.
  const bool copiedOut = std::find(run.args.begin(), run.args.end(), "--output") != run.args.end();
  EXPECT_EQ(result.out.find("copying its save a.sav to a.SAV") != std::string::npos, copiedOut) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, SavesFollowTheirRom, ::testing::ValuesIn(test::SaveRunCases()),
                         [](const auto& runCase) { return runCase.param.name; });

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

struct TakenCase {
  std::string name;
  std::vector<std::string> args;
  std::string taken;    // holds another save before the run
  std::size_t blocked;  // the layout whose save would have gone there
  std::string line;     // what the log says of it
};

class SaveAtTheTarget : public SavesFixture, public ::testing::WithParamInterface<TakenCase> {};

// A different save already where one would go stays as it is, and so does the one that would
// have gone there; nothing that was in the folders is lost.
TEST_P(SaveAtTheTarget, Survives) {
  const TakenCase& c = GetParam();
  WriteText(dir / c.taken, "the other save");
  const Tree before = TreeOf(dir.Path());
  const auto result = Batch(c.args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
  const Tree after = TreeOf(dir.Path());
  EXPECT_EQ(after.at(c.taken), "the other save");
  EXPECT_EQ(Holding(after, LayoutSaveBytes(c.blocked)), std::set<std::string>{kSaveLayouts[c.blocked]}) << result.out;
  for (const auto& [path, bytes] : before) {
    if (path == "roms/a.nds") {
      continue;  // cut in place, or repacked
    }
    EXPECT_FALSE(Holding(after, bytes).empty()) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SaveAtTheTarget,
    ::testing::Values(
        TakenCase{"RenameInPlace",
                  {"rename", "--repack", "none", "ROMS", "a.nds"},
                  "roms/saves/Alpha Run.sav",
                  3,
                  "Save saves/a.sav could not be renamed to saves/Alpha Run.sav, it stays under its name"},
        TakenCase{"TrimIntoOutputFolder",
                  {"trim", "--output", "OUT", "ROMS", "a.nds"},
                  "out/a.dsv",
                  2,
                  "Save a.dsv not copied to "},
        TakenCase{"RepackAsZip",
                  {"rename", "--repack", "zip", "ROMS", "a.nds"},
                  "roms/Alpha Run.dsv",
                  2,
                  "Save a.dsv could not be renamed to Alpha Run.dsv, it stays under its name"},
        TakenCase{"QuickRename",
                  {"trim", "--quick-rename", "--permanent", "ROMS", "a.nds"},
                  "roms/Alpha Run.NDS.sav",
                  1,
                  "Save a.nds.sav could not be renamed to Alpha Run.NDS.sav"}),
    [](const auto& taken) { return taken.param.name; });

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// An untrimmed copy of a ROM from an archive takes the archive's saves along, in their layout.
TEST_F(SavesFixture, UntrimOfAnArchiveTakesItsSavesOut) {
  test::RomSpec trimmed;
  trimmed.capacity = 0;  // 128 KiB when whole
  trimmed.fileSize = trimmed.usedSize;
  test::WriteSevenZip(roms + "/g.7z",
                      {test::FileEntry("g.nds", test::BuildRom(trimmed)), test::FileEntry("g.dsv", LayoutSaveBytes(2)),
                       test::FileEntry("saves/g.sav", "G")});
  const auto packed = Batch({"untrim", "--output", "OUT", "ROMS", "g.7z"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(ReadText(dir / "out/g.dsv"), LayoutSaveBytes(2)) << packed.out;
  EXPECT_EQ(ReadText(dir / "out/saves/g.sav"), "G") << packed.out;
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// Identify names each save of a ROM, its format, the bytes of save it holds and what is wrong
// with it, in its lines and in its JSON; for a ROM in an archive, the save in the archive.
TEST_F(SavesFixture, IdentifyListsEverySave) {
  WriteText(roms + "/a.dsv", std::string(1000, 'D') + MakeDesmumeFooter(1000));  // no chip's size
  test::WriteSevenZip(roms + "/c.7z", {test::FileEntry("c.nds", test::BuildRom(test::RomSpec{})),
                                       test::FileEntry("saves/c.nds.sav", std::string(8192, 'C'))});
  const auto lines = Batch({"identify", "ROMS", "a.nds", "c.7z"});
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  for (const std::string& line :
       {"  Save : " + roms + "/a.sav (raw, 512 bytes)", "  Save : " + roms + "/a.nds.sav (raw, 512 bytes)",
        "  Save : " + roms + "/a.dsv (DeSmuME, 1000 bytes); 1000 bytes is not the size of a DS save chip",
        "  Save : " + roms + "/saves/a.sav (raw, 512 bytes)", "  Save : " + roms + "/saves/a.nds.sav (raw, 512 bytes)",
        "  Save : saves/c.nds.sav in " + roms + "/c.7z (raw, 8192 bytes)"}) {
    EXPECT_NE(lines.out.find(line + "\n"), std::string::npos) << line << "\n" << lines.out;
  }

  const auto json = Batch({"identify", "--json", "ROMS", "a.nds", "c.7z"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> objects = json.Lines();
  ASSERT_EQ(objects.size(), 2U) << json.out;
  const auto a = nlohmann::json::parse(objects[0]);
  ASSERT_TRUE(a.contains("saves")) << objects[0];
  ASSERT_EQ(a["saves"].size(), 5U) << objects[0];
  EXPECT_EQ(a["saves"][2]["file"], roms + "/a.dsv");
  EXPECT_EQ(a["saves"][2]["entry"], nullptr);
  EXPECT_EQ(a["saves"][2]["layout"], "NAME.dsv");
  EXPECT_EQ(a["saves"][2]["format"], "DeSmuME");
  EXPECT_EQ(a["saves"][2]["raw_size"], 1000);
  EXPECT_EQ(a["saves"][2]["problems"].size(), 1U);
  EXPECT_EQ(a["saves"][3]["layout"], "saves/NAME.sav");
  EXPECT_EQ(a["saves"][3]["problems"].size(), 0U);
  const auto c = nlohmann::json::parse(objects[1]);
  ASSERT_TRUE(c.contains("saves")) << objects[1];
  ASSERT_EQ(c["saves"].size(), 1U) << objects[1];
  EXPECT_EQ(c["saves"][0]["file"], roms + "/c.7z");
  EXPECT_EQ(c["saves"][0]["entry"], "saves/c.nds.sav");
  EXPECT_EQ(c["saves"][0]["layout"], "saves/NAME.nds.sav");
  EXPECT_EQ(c["saves"][0]["raw_size"], 8192);
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// A save inside an archive comes out with its ROM whenever the ROM does, in its layout.
class ArchiveSaves : public ::testing::TestWithParam<ArchiveKind> {};

TEST_P(ArchiveSaves, ComeOutWithTheirRom) {
  for (const test::ArchiveSaveRun& run : test::ArchiveSaveRuns()) {
    SCOPED_TRACE(run.name);
    test::CheckArchiveSaveRun(GetParam(), run, {});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveSaves,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar),
                         [](const auto& kind) { return test::KindName(kind.param); });

}  // namespace
}  // namespace kelvra
