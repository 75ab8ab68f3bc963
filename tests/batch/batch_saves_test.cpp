#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rom/rom_saves.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunBatch;
using test::TempDir;
using test::WriteText;

using Tree = std::map<std::string, std::string>;  // path below the test's folder -> bytes

Tree TreeOf(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).string()] = ReadText(entry.path().string());
    }
  }
  return tree;
}

// TreeOf, and every file entry of each zip and 7z in it that is not in `old` as "ARCHIVE!ENTRY",
// unpacked by the 7z tool into `unpacked`.
Tree TreeWithEntries(const std::string& root, const Tree& old, const TempDir& unpacked) {
  Tree tree = TreeOf(root);
  const Tree files = tree;
  for (const auto& [path, bytes] : files) {
    if ((path.ends_with(".zip") || path.ends_with(".7z")) && old.count(path) == 0) {
      std::string folder;
      for (const std::string& entry : test::ContentBy7z((fs::path(root) / path).string(), unpacked, &folder)) {
        const fs::path file = fs::path(folder) / entry;
        if (fs::is_regular_file(file)) {
          tree[path + '!' += entry] = ReadText(file.string());
        }
      }
    }
  }
  return tree;
}

// The paths that hold exactly `bytes`.
std::set<std::string> Holding(const Tree& tree, const std::string& bytes) {
  std::set<std::string> paths;
  for (const auto& [path, content] : tree) {
    if (content == bytes) {
      paths.insert(path);
    }
  }
  return paths;
}

// The five layouts of one ROM, "roms/a.nds", each with bytes of its own.
constexpr std::array<const char*, 5> kLayouts = {"roms/a.sav", "roms/a.nds.sav", "roms/a.dsv", "roms/saves/a.sav",
                                                 "roms/saves/a.nds.sav"};

std::string SaveBytes(std::size_t layout) {
  const std::string raw(512, static_cast<char>('A' + layout));
  return std::string_view(kLayouts[layout]).ends_with(".dsv") ? raw + MakeDesmumeFooter(512) : raw;
}

struct RunCase {
  std::string name;
  std::vector<std::string> args;              // "ROMS" and "OUT" stand for the folders
  std::vector<std::set<std::string>> places;  // by layout: where its bytes are after the run
  bool undo = false;                          // a rename run: undo puts every save back
};

std::vector<RunCase> Cases() {
  const auto sourceAnd = [](const std::vector<std::string>& copies) {
    std::vector<std::set<std::string>> places;
    for (std::size_t i = 0; i < kLayouts.size(); ++i) {
      places.push_back({kLayouts[i]});
      if (!copies[i].empty()) {
        places.back().insert(copies[i]);
      }
    }
    return places;
  };
  const std::vector<std::set<std::string>> renamed = {{"roms/Alpha Run.SAV"},
                                                      {"roms/Alpha Run.NDS.sav"},
                                                      {"roms/Alpha Run.dsv"},
                                                      {"roms/saves/Alpha Run.sav"},
                                                      {"roms/saves/Alpha Run.NDS.sav"}};
  return {
      // NAME.sav stays as it always has beside a "_trim" copy; the other layouts follow it.
      {"TrimBeside",
       {"trim", "ROMS", "a.nds"},
       sourceAnd({"", "roms/a_trim.NDS.sav", "roms/a_trim.dsv", "roms/saves/a_trim.sav", "roms/saves/a_trim.NDS.sav"})},
      {"TrimIntoOutputFolder",
       {"trim", "--output", "OUT", "ROMS", "a.nds"},
       sourceAnd({"out/a.SAV", "out/a.nds.sav", "out/a.dsv", "out/saves/a.sav", "out/saves/a.nds.sav"})},
      {"TrimIntoGameFolder",
       {"trim", "--output", "OUT", "--separate-folders", "ROMS", "a.nds"},
       sourceAnd({"out/a/a.SAV", "out/a/a.nds.sav", "out/a/a.dsv", "out/a/saves/a.sav", "out/a/saves/a.nds.sav"})},
      {"TrimQuickRename",
       {"trim", "--quick-rename", "ROMS", "a.nds"},
       {{"roms/Alpha Run.SAV"},
        {"roms/Alpha Run.NDS.sav", "roms/Alpha Run_trim.NDS.sav"},
        {"roms/Alpha Run.dsv", "roms/Alpha Run_trim.dsv"},
        {"roms/saves/Alpha Run.sav", "roms/saves/Alpha Run_trim.sav"},
        {"roms/saves/Alpha Run.NDS.sav", "roms/saves/Alpha Run_trim.NDS.sav"}}},
      {"RenameInPlace", {"rename", "--repack", "none", "ROMS", "a.nds"}, renamed, true},
      {"RenameAsNds", {"rename", "--repack", "nds", "ROMS", "a.nds"}, renamed, true},
      {"RepackAsZip", {"rename", "--repack", "zip", "ROMS", "a.nds"}, renamed, true},
      {"RepackAs7z", {"rename", "--repack", "7z", "ROMS", "a.nds"}, renamed, true},
  };
}

class SavesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(prog + "/NDSRELS.INI",
              "[SPACEGAMEAXYEA3F]\r\nRelease No=1\r\nName=Alpha Run\r\nCountry=EUR\r\nLanguages=English\r\n");
    test::WriteRom(roms + "/a.nds", test::RomSpec{});
    dir.Folder("roms/saves");
    for (std::size_t i = 0; i < kLayouts.size(); ++i) {
      WriteText(dir / kLayouts[i], SaveBytes(i));
    }
    WriteText(roms + "/b.sav", "another game's save");
    dir.Folder("out");
  }

  test::BatchResult Batch(const std::vector<std::string>& args) const {
    std::vector<std::string> full{"--program-folder", prog};
    for (const std::string& arg : args) {
      full.push_back(arg == "ROMS" ? roms : arg == "OUT" ? dir / "out" : arg);
    }
    return RunBatch(full);
  }

  // Every save's bytes where `places` says, and nowhere else.
  void ExpectSavesAt(const std::vector<std::set<std::string>>& places, const std::string& out) const {
    const Tree tree = TreeOf(dir.Path());
    for (std::size_t i = 0; i < kLayouts.size(); ++i) {
      EXPECT_EQ(Holding(tree, SaveBytes(i)), places[i]) << kLayouts[i] << "\n" << out;
    }
    EXPECT_EQ(ReadText(roms + "/b.sav"), "another game's save");
  }

  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

class SavesFollowTheirRom : public SavesFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(SavesFollowTheirRom, EveryLayoutLandsUnderTheNewNameAndUndoPutsItBack) {
  const RunCase& run = GetParam();
  const Tree before = TreeOf(roms);
  const Tree everything = TreeOf(dir.Path());
  const auto result = Batch(run.args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectSavesAt(run.places, result.out);
  // Nothing that was there is lost; a copying run leaves every file where it was, as it was.
  const Tree after = TreeOf(dir.Path());
  const bool copies = run.args[0] == "trim" && run.args[1] != "--quick-rename";
  for (const auto& [path, bytes] : everything) {
    if (copies) {
      EXPECT_EQ(after.count(path) == 1 ? after.at(path) : std::string("(gone)"), bytes) << path;
    } else if (path != "roms/a.nds") {  // a repack holds the ROM in an archive
      EXPECT_FALSE(Holding(after, bytes).empty()) << path;
    }
  }
  if (run.args[0] == "rename" && (run.args[2] == "zip" || run.args[2] == "7z")) {
    // The ROM takes its new name inside the archive too.
    EXPECT_EQ(test::EntriesBy7z(roms + "/Alpha Run." + run.args[2]), std::vector<std::string>{"Alpha Run.NDS"});
  }
  if (!run.undo) {
    return;
  }
  const auto undone = Batch({"undo"});
  ASSERT_EQ(undone.exitCode, 0) << undone.err;
  if (run.args[2] == "zip" || run.args[2] == "7z") {
    // The source went once its repack held it: undo keeps the archive and says so, and the
    // saves take back the names they had, as NAME.sav always has.
    EXPECT_NE(undone.out.find("Cannot undo: " + roms + "/a.nds was repacked as"), std::string::npos) << undone.out;
    std::vector<std::set<std::string>> where;
    where.reserve(kLayouts.size());
    for (const char* layout : kLayouts) {
      where.push_back({layout});
    }
    ExpectSavesAt(where, undone.out);
    return;
  }
  EXPECT_EQ(TreeOf(roms), before) << undone.out;
}

TEST_P(SavesFollowTheirRom, DryRunListsEveryMoveAndChangesNothing) {
  RunCase run = GetParam();
  run.args.insert(run.args.begin() + 1, "--dry-run");
  const Tree before = TreeOf(dir.Path());
  const auto result = Batch(run.args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(TreeOf(dir.Path()), before);
  for (const char* save : {"a.nds.sav", "a.dsv", "saves/a.sav", "saves/a.nds.sav"}) {
    EXPECT_NE(result.out.find(std::string(" its save ") + save + " to "), std::string::npos) << save << result.out;
  }
  // NAME.sav: said as it always was where it is renamed, and as a copy into an output folder.
  const bool copiedOut = std::find(run.args.begin(), run.args.end(), "--output") != run.args.end();
  EXPECT_EQ(result.out.find("copying its save a.sav to a.SAV") != std::string::npos, copiedOut) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, SavesFollowTheirRom, ::testing::ValuesIn(Cases()),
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
  EXPECT_EQ(Holding(after, SaveBytes(c.blocked)), std::set<std::string>{kLayouts[c.blocked]}) << result.out;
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

// An untrimmed copy in another folder takes every save along, NAME.sav too; the source keeps its own.
TEST_F(SavesFixture, UntrimCopyTakesEverySave) {
  test::RomSpec trimmed;
  trimmed.capacity = 0;  // 128 KiB when whole
  trimmed.fileSize = trimmed.usedSize;
  test::WriteRom(roms + "/a.nds", trimmed);
  const auto result = Batch({"untrim", "--output", "OUT", "ROMS", "a.nds"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectSavesAt({{"roms/a.sav", "out/a.SAV"},
                 {"roms/a.nds.sav", "out/a.nds.sav"},
                 {"roms/a.dsv", "out/a.dsv"},
                 {"roms/saves/a.sav", "out/saves/a.sav"},
                 {"roms/saves/a.nds.sav", "out/saves/a.nds.sav"}},
                result.out);

  // From an archive: its saves come out beside the untrimmed ROM.
  test::WriteSevenZip(roms + "/g.7z", {test::FileEntry("g.nds", test::BuildRom(trimmed)),
                                       test::FileEntry("g.dsv", SaveBytes(2)), test::FileEntry("saves/g.sav", "G")});
  const auto packed = Batch({"untrim", "--output", "OUT", "ROMS", "g.7z"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(ReadText(dir / "out/g.dsv"), SaveBytes(2)) << packed.out;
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

struct ArchiveRun {
  std::string name;
  std::vector<std::string> args;    // "ROMS" and "OUT" stand for the folders
  std::vector<std::string> places;  // of a.sav, a.dsv and saves/a.sav
  // A RAR's ROM repacked keeps its own name, and so do its saves that stay with it.
  std::vector<std::string> rarPlaces = {};  // empty: as `places`
  std::string romAt = {};                   // where the ROM's bytes are after the run; empty: not looked at
};

std::vector<ArchiveRun> ArchiveRuns() {
  return {
      {"beside", {"trim", "ROMS"}, {"roms/a.SAV", "roms/a.dsv", "roms/saves/a.sav"}},
      {"output", {"trim", "--output", "OUT", "ROMS"}, {"out/a.SAV", "out/a.dsv", "out/saves/a.sav"}},
      {"quick rename",
       {"trim", "--quick-rename", "ROMS"},
       {"roms/Alpha Run.SAV", "roms/Alpha Run.dsv", "roms/saves/Alpha Run.sav"}},
      // The repack holds the ROM alone: the saves come beside it, and then the source may go.
      {"repack as 7z",
       {"rename", "--repack", "7z", "ROMS"},
       {"roms/Alpha Run.SAV", "roms/Alpha Run.dsv", "roms/saves/Alpha Run.sav"}},
      {"repack as nds",
       {"rename", "--repack", "nds", "ROMS"},
       {"roms/Alpha Run.SAV", "roms/Alpha Run.dsv", "roms/saves/Alpha Run.sav"},
       {"roms/a.SAV", "roms/a.dsv", "roms/saves/a.sav"}},
      // A zip holds the saves beside its ROM under its new name; a saves folder, which a zip's
      // bare entry names would lose, comes beside the archive.
      {"repack as zip",
       {"rename", "--repack", "zip", "ROMS"},
       {"roms/Alpha Run.zip!Alpha Run.SAV", "roms/Alpha Run.zip!Alpha Run.dsv", "roms/saves/Alpha Run.sav"},
       {"roms/Alpha Run.zip!a.sav", "roms/Alpha Run.zip!a.dsv", "roms/saves/Alpha Run.sav"},
       "roms/Alpha Run.zip!Alpha Run.NDS"},
  };
}

// One run over an archive of `kind` that holds a ROM with a save in each layout an archive keeps.
void CheckArchiveRun(ArchiveKind kind, const ArchiveRun& run) {
  TempDir dir;
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  const std::string out = dir.Folder("out");
  WriteText(prog + "/NDSRELS.INI",
            "[SPACEGAMEAXYEA3F]\r\nRelease No=1\r\nName=Alpha Run\r\nCountry=EUR\r\nLanguages=English\r\n");
  const std::vector<std::string> saves = {std::string(512, 'S'), std::string(512, 'D') + MakeDesmumeFooter(512),
                                          std::string(8192, 'F')};
  std::vector<test::FixtureEntry> entries = {test::FileEntry("a.nds", test::BuildRom(test::RomSpec{})),
                                             test::FileEntry("a.sav", saves[0]), test::FileEntry("a.dsv", saves[1])};
  // A zip's entries come out under their bare names: its saves folder cannot be told.
  const bool withFolder = kind != ArchiveKind::Zip;
  if (withFolder) {
    entries.push_back(test::FileEntry("saves/a.sav", saves[2]));
  }
  test::WriteArchive(kind, roms + "/g" + test::ExtensionOf(kind), entries);
  std::vector<std::string> args{"--program-folder", prog};
  for (const std::string& arg : run.args) {
    args.push_back(arg == "ROMS" ? roms : arg == "OUT" ? out : arg);
  }
  const Tree before = TreeOf(dir.Path());
  const auto result = RunBatch(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const TempDir unpacked;
  // A source renamed whole still holds its saves: only a repack's new archive is looked into.
  const bool repacks = run.args[0] == "rename";
  const Tree tree = repacks ? TreeWithEntries(dir.Path(), before, unpacked) : TreeOf(dir.Path());
  const bool rar = kind == ArchiveKind::Rar;
  const std::vector<std::string>& places = rar && !run.rarPlaces.empty() ? run.rarPlaces : run.places;
  for (std::size_t i = 0; i < (withFolder ? 3U : 2U); ++i) {
    EXPECT_EQ(Holding(tree, saves[i]), std::set<std::string>{places[i]}) << result.out;
  }
  if (!run.romAt.empty()) {
    const auto rom = test::BuildRom(test::RomSpec{});
    // The RAR step keeps the ROM's own name in the new archive.
    const std::string romAt = rar ? "roms/Alpha Run.zip!a.nds" : run.romAt;
    EXPECT_EQ(Holding(tree, std::string(rom.begin(), rom.end())), std::set<std::string>{romAt}) << result.out;
  }
  if (run.args[0] == "rename") {
    EXPECT_FALSE(test::Exists(roms + "/g" + test::ExtensionOf(kind))) << "held everywhere, the source went\n"
                                                                      << result.out;
  }
}

TEST_P(ArchiveSaves, ComeOutWithTheirRom) {
  for (const ArchiveRun& run : ArchiveRuns()) {
    SCOPED_TRACE(run.name);
    CheckArchiveRun(GetParam(), run);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveSaves,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar),
                         [](const auto& kind) { return test::KindName(kind.param); });

}  // namespace
}  // namespace kelvra
