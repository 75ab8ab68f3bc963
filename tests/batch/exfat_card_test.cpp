// The runs on a real exFAT file system, as the microSD card of a flash cart: no hard links,
// no no-replace rename, names matched without regard to case. One card is mounted per test
// program; each case works in folders of its own on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_digests.h"
#include "support/archive_fixtures.h"
#include "support/crash_runs.h"
#include "support/exfat_card.h"
#include "support/rename_fixture.h"
#include "support/run_batch.h"
#include "support/save_runs.h"
#include "support/temp_dir.h"
#include "util/change_journal.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every name below `folder` that a run keeps for itself while it writes.
Names Leftovers(const std::string& folder) {
  Names found;
  for (const std::string& name : ListTree(folder)) {
    if (Contains(name, ".kelvra-")) {
      found.push_back(name);
    }
  }
  return found;
}

class ExfatCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mountedCard = ExfatCard::Mount(64ULL << 20U, mountFailure); }
  static void TearDownTestSuite() { mountedCard.reset(); }

  void SetUp() override {
    if (!mountedCard) {
      if (ExfatRequired()) {
        FAIL() << "exFAT card required (KELVRA_REQUIRE_EXFAT=1) but not mounted: " << mountFailure;
      }
      GTEST_SKIP() << "no exFAT card: " << mountFailure;
    }
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    onCard = mountedCard->Folder(test);
    WriteText(prog + "/NDSRELS.INI", test::kStarAndMoonDatabase);
  }

  [[nodiscard]] std::vector<std::string> Args(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }
  // A fresh folder on the card.
  [[nodiscard]] std::string CardFolder(const std::string& name) const {
    std::string path = onCard + "/" + name;
    fs::create_directories(path);
    return path;
  }

  // The rows of the table of save runs that run `command`, and every archive run, on the card.
  void CheckSaveRuns(const std::string& command) const;
  void CheckArchiveSaves(ArchiveKind kind) const;

  static std::unique_ptr<ExfatCard> mountedCard;
  static std::string mountFailure;
  TempDir local;
  std::string prog = local.Folder("prog");  // the scratch folder lies on another file system
  std::string onCard;
};

std::unique_ptr<ExfatCard> ExfatCardTest::mountedCard;
std::string ExfatCardTest::mountFailure;

constexpr std::array<ArchiveKind, 3> kKinds = {ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip};

TEST_F(ExfatCardTest, TrimOfEachArchiveKindWithTheSourceOrTheOutputOnTheCard) {
  const std::uint64_t full = StarRom().fileSize;
  for (const bool outputOnCard : {false, true}) {
    for (const ArchiveKind kind : kKinds) {
      const std::string label = KindName(kind) + (outputOnCard ? "-output" : "-source");
      SCOPED_TRACE(label);
      const std::string roms = outputOnCard ? local.Folder(label) : CardFolder(label);
      const std::string out = outputOnCard ? CardFolder(label + "-out") : std::string();
      WriteArchive(kind, roms + "/game" + ExtensionOf(kind), {FileEntry("rom.nds", BuildRom(StarRom()))});

      std::vector<std::string> args{"trim"};
      if (outputOnCard) {
        args.insert(args.end(), {"--output", out});
      }
      args.push_back(roms);
      const auto result = RunBatch(Args(args));
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_FALSE(Contains(result.out, "discarded")) << result.out;
      const std::string rom = (outputOnCard ? out : roms) + "/rom.nds";
      ASSERT_TRUE(fs::exists(rom)) << result.out;
      EXPECT_LT(fs::file_size(rom), full);
      EXPECT_EQ(fs::file_size(rom), StarRom().usedSize) << "cut to its used size";
      EXPECT_TRUE(fs::exists(roms + "/game" + ExtensionOf(kind))) << "the archive stays";
      EXPECT_EQ(Leftovers(roms), Names{});
      if (outputOnCard) {
        EXPECT_EQ(Leftovers(out), Names{});
      }
    }
  }
}

TEST_F(ExfatCardTest, QuickRenameTakesTheSaveAlongAndPermanentTrimCutsInPlace) {
  const std::string roms = CardFolder("roms");
  WriteRom(roms + "/game.nds", StarRom());
  WriteText(roms + "/game.sav", "save");
  const auto quick = RunBatch(Args({"trim", "--quick-rename", roms}));
  EXPECT_EQ(quick.exitCode, 0) << quick.err;
  EXPECT_TRUE(Contains(quick.out, "File successfully renamed from game.nds to ")) << quick.out;
  const Names renamed = ListTree(roms);
  ASSERT_EQ(renamed.size(), 3U) << quick.out;  // the ROM, its save and the trimmed copy
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "game.nds"), 0);
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "game.sav"), 0);
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), std::string(kStarName)), 1) << quick.out;
  EXPECT_EQ(ReadText(roms + "/Star Harbour Racing.SAV"), "save");

  const std::string perm = CardFolder("permanent");
  WriteRom(perm + "/game.nds", StarRom());
  const auto permanent = RunBatch(Args({"trim", "--permanent", perm}));
  EXPECT_EQ(permanent.exitCode, 0) << permanent.err;
  EXPECT_EQ(ListTree(perm), Names{"game.nds"});
  EXPECT_EQ(fs::file_size(perm + "/game.nds"), StarRom().usedSize);
  EXPECT_EQ(Leftovers(onCard), Names{});
}

TEST_F(ExfatCardTest, RenameWithEveryRepackChoice) {
  for (const RepackWordCase& c : RepackWordCases()) {
    SCOPED_TRACE(c.word);
    const std::string roms = CardFolder(c.word);
    WriteStarAndMoon(roms);
    const auto result = RunBatch(Args({"rename", "--repack", c.word, roms}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, "Renamed 2 ROMs succesfully")) << result.out;
    EXPECT_EQ(ListTree(roms), c.output) << result.out;
  }
}

TEST_F(ExfatCardTest, ANameThatDiffersOnlyInCaseIsACaseChangeNotACollision) {
  // A full rename and a quick rename, each of a ROM and its save.
  const std::string full = CardFolder("full");
  WriteRom(full + "/STAR HARBOUR RACING.nds", StarRom());
  WriteText(full + "/star harbour racing.sav", "save");
  const auto renamed = RunBatch(Args({"rename", "--repack", "nds", full}));
  EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
  EXPECT_EQ(ListTree(full), (Names{"Star Harbour Racing.NDS", "Star Harbour Racing.SAV"})) << renamed.out;
  EXPECT_FALSE(Contains(renamed.out, ".1.NDS")) << renamed.out;

  const std::string quick = CardFolder("quick");
  WriteRom(quick + "/star harbour racing.nds", StarRom());
  WriteText(quick + "/STAR HARBOUR RACING.SAV", "save");
  const auto result = RunBatch(Args({"trim", "--quick-rename", quick}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "File successfully renamed from star harbour racing.nds")) << result.out;
  const Names listed = ListTree(quick);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Star Harbour Racing.NDS"), 1) << result.out;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Star Harbour Racing.SAV"), 1) << result.out;
  EXPECT_EQ(ReadText(quick + "/Star Harbour Racing.SAV"), "save");
}

TEST_F(ExfatCardTest, ARepackOntoANonAsciiCaseAliasOfItsSourceKeepsTheArchive) {
  WriteText(prog + "/NDSRELS.INI",
            "[SPACEGAMEAXYEA3F]\r\nRelease No=123\r\nName=Pok\xC3\xA9mon X\r\nCountry=EUR\r\nLanguages=English\r\n");
  for (const char* word : {"zip", "7z"}) {
    SCOPED_TRACE(word);
    const std::string roms = CardFolder(word);
    const std::string ext = std::string(".") + word;
    const std::vector<FixtureEntry> entries = {FileEntry("rom.nds", BuildRom(StarRom()))};
    std::string source = roms + "/POK\xC3\x89MON X";
    source += ext;
    if (ext == ".zip") {
      WriteZip(source, entries);
    } else {
      WriteSevenZip(source, entries);
    }
    const auto result = RunBatch(Args({"rename", "--repack", word, roms}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const Names listed = ListTree(roms);
    ASSERT_EQ(listed.size(), 1U) << result.out;
    const std::string archive = roms + "/" + listed[0];
    const auto held = ext == ".zip" ? ZipEntryDigests(archive) : SevenZipEntryDigests(archive);
    ASSERT_TRUE(held.has_value()) << "the repacked archive survives its source's removal\n" << result.out;
    // Repacked into itself: the zip is added to, the 7z written anew.
    EXPECT_TRUE(std::any_of(held->begin(), held->end(), [](const FileDigest& d) {
      return d.size == static_cast<std::int64_t>(StarRom().fileSize);
    })) << result.out;
  }
}

// The table of save runs with the ROMs on the card: every layout through each trim mode, quick
// rename, each repack choice, untrim and undo. The program folder with its scratch folder stays
// on the local disk, as the card is too small for the scratch's margin.
void ExfatCardTest::CheckSaveRuns(const std::string& command) const {
  std::size_t ran = 0;
  for (const SaveRunCase& run : SaveRunCases()) {
    if (run.args[0] == command) {
      SCOPED_TRACE(run.name);
      CheckSaveRun(run, {onCard, local.Path()}, SaveSet::EveryLayout);
      ++ran;
    }
  }
  EXPECT_GT(ran, 1U) << command;
}

TEST_F(ExfatCardTest, SavesInEveryLayoutFollowTheirRomThroughEachTrim) {
  CheckSaveRuns("trim");
}

TEST_F(ExfatCardTest, SavesInEveryLayoutFollowTheirRomThroughEachRenameAndBackThroughUndo) {
  CheckSaveRuns("rename");
}

TEST_F(ExfatCardTest, SavesInEveryLayoutFollowTheirRomThroughEachUntrim) {
  CheckSaveRuns("untrim");
}

// The saves in an archive of each kind through each run, one test per kind.
void ExfatCardTest::CheckArchiveSaves(ArchiveKind kind) const {
  for (const ArchiveSaveRun& run : ArchiveSaveRuns()) {
    SCOPED_TRACE(run.name);
    CheckArchiveSaveRun(kind, run, {onCard, local.Path()});
  }
}

TEST_F(ExfatCardTest, SavesInAZipComeOutWithTheirRom) {
  CheckArchiveSaves(ArchiveKind::Zip);
}

TEST_F(ExfatCardTest, SavesInA7zComeOutWithTheirRom) {
  CheckArchiveSaves(ArchiveKind::SevenZip);
}

TEST_F(ExfatCardTest, SavesInARarComeOutWithTheirRom) {
  CheckArchiveSaves(ArchiveKind::Rar);
}

// A save of another spelling under the new name, which the card takes for the same name: it
// stays as it was, the save that would have gone there keeps its name, and undo puts every
// renamed save back.
TEST_F(ExfatCardTest, ASaveOfAnotherSpellingAtTheTargetIsKept) {
  const Names layouts = {"a.sav", "a.nds.sav", "a.dsv", "saves/a.sav", "saves/a.nds.sav"};
  const std::string star = "Star Harbour Racing";
  const std::string roms = CardFolder("roms");
  WriteRom(roms + "/a.nds", StarRom());
  fs::create_directories(roms + "/saves");
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    WriteText(roms + "/" + layouts[i], std::string(512, static_cast<char>('A' + i)));
  }
  const std::string taken = "SAVES/STAR HARBOUR RACING.SAV";
  WriteText(roms + "/" + taken, "another save");
  const auto before = TreeOf(roms);
  const auto result = RunBatch(Args({"rename", "--repack", "nds", roms}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Names expected = {star + ".SAV", star + ".NDS.sav", star + ".dsv", "saves/a.sav", "saves/" + star + ".NDS.sav"};
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    EXPECT_EQ(ReadText(roms + "/" + expected[i]), std::string(512, static_cast<char>('A' + i))) << expected[i] << "\n"
                                                                                                << result.out;
  }
  EXPECT_EQ(ReadText(roms + "/" + taken), "another save");
  EXPECT_EQ(TreeOf(roms).count("saves/" + star + ".sav"), 0U) << "the other spelling stays as it was";
  EXPECT_EQ(TreeOf(roms).size(), before.size()) << result.out;
  EXPECT_EQ(Leftovers(roms), Names{});
  const auto undone = RunBatch(Args({"undo"}));
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(TreeOf(roms), before) << undone.out;
}

// A full card: the step fails and says so, the source is whole, and no half file is left under
// a final name or a temporary one.
TEST_F(ExfatCardTest, AFullCardLeavesTheSourceWholeAndNoHalfFile) {
  const std::string roms = CardFolder("roms");
  const std::vector<std::uint8_t> rom = IncompressibleRom(StarRom());
  WriteBytes(roms + "/a.nds", rom);
  const std::string out = CardFolder("out");
  // Leaves less room than the ROM takes.
  const fs::space_info space = fs::space(onCard);
  {
    std::ofstream filler(onCard + "/filler", std::ios::binary);
    const std::vector<char> block(1 << 20, '\0');
    for (std::uintmax_t left = space.available - rom.size() / 4; left > 0;) {
      const std::uintmax_t step = std::min<std::uintmax_t>(left, block.size());
      filler.write(block.data(), static_cast<std::streamsize>(step));
      left -= step;
    }
  }
  ASSERT_LT(fs::space(onCard).available, StarRom().usedSize);

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string finalName;
  };
  const std::vector<Case> cases = {
      {"repack", {"rename", "--repack", "zip", roms}, roms + "/Star Harbour Racing.zip"},
      // Random bytes fill the tail too: the padding check would refuse the cut before any write.
      {"trim into the output folder", {"trim", "--no-padding-check", "--output", out, roms}, out + "/a.nds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = RunBatch(Args(c.args));
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_NE(result.out.find("Error handling a.nds, skipping file\nReason: "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(".kelvra-"), std::string::npos) << "a temporary name in " << result.out;
    EXPECT_EQ(ReadBytes(roms + "/a.nds"), rom);
    EXPECT_FALSE(fs::exists(c.finalName)) << result.out;
    EXPECT_EQ(Leftovers(onCard), Names{});
  }
  fs::remove(onCard + "/filler");
}

// A run killed at each record of the journal during a case-only rename (the file set aside, an
// empty placeholder under the new name), then any command: the ROM is back under one of its
// names, nothing hidden or empty is left, and undo then restores the folder exactly.
TEST_F(ExfatCardTest, ARunKilledAtEachStepOfACaseOnlyRenameIsSetRightByTheNextStart) {
  const std::string original = "STAR HARBOUR RACING.nds";
  const std::string journal = prog + "/rename-journal.jsonl";
  int killedRuns = 0;
  int asideAndPlaceholder = 0;  // kills that left the ROM hidden and an empty file in its place
  for (int record = 1; record < 30; ++record) {
    SCOPED_TRACE("killed after journal record " + std::to_string(record));
    const std::string folder = CardFolder("killed" + std::to_string(record));
    const auto at = [&folder](const std::string& name) { return (fs::path(folder) / name).string(); };
    WriteRom(at(original), StarRom());
    const std::string rom = ReadText(at(original));

    ::setenv("KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD", std::to_string(record).c_str(), 1);
    const auto killed = RunBatch(Args({"rename", "--repack", "none", folder}));
    ::unsetenv("KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD");
    if (killed.exitCode == 0) {
      // The run wrote fewer records and renamed; undo changes the spelling back.
      ASSERT_EQ(ListTree(folder), Names{kStarName}) << killed.out;
      const auto undone = RunBatch(Args({"undo"}));
      EXPECT_TRUE(Contains(undone.out, "Renamed back 1 files")) << undone.out;
      EXPECT_EQ(ListTree(folder), Names{original}) << undone.out;
      EXPECT_EQ(ReadText(at(original)), rom);
      break;
    }
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
    ++killedRuns;
    const Names left = ListTree(folder);
    const bool aside =
        std::any_of(left.begin(), left.end(), [](const std::string& n) { return Contains(n, ".aside"); });
    const bool placeholder =
        std::any_of(left.begin(), left.end(), [&](const std::string& n) { return fs::file_size(at(n)) == 0; });
    asideAndPlaceholder += aside && placeholder ? 1 : 0;

    const auto next = RunBatch(Args({"undo", "no-such-run"}));  // any command; recovery comes first
    if (aside && placeholder) {
      EXPECT_TRUE(Contains(next.out, "Removed the empty placeholder ")) << next.out;
      EXPECT_TRUE(Contains(next.out, " back to " + at(original) + " after a killed run")) << next.out;
    }
    const Names after = ListTree(folder);
    ASSERT_EQ(after.size(), 1U) << ::testing::PrintToString(after) << next.out;
    EXPECT_TRUE(after[0] == original || after[0] == kStarName) << after[0];
    EXPECT_EQ(ReadText(at(after[0])), rom) << next.out;
    for (const JournaledChange& change : ReadChangeJournal(journal).changes) {
      EXPECT_NE(change.state, JournaledChange::State::Open) << change.change.from;
    }

    // Whether the rename stood or not, undo leaves the folder as it was.
    const auto undone = RunBatch(Args({"undo"}));
    EXPECT_EQ(ListTree(folder), Names{original}) << next.out << undone.out;
    EXPECT_EQ(ReadText(at(original)), rom);
  }
  EXPECT_GE(killedRuns, 6);
  EXPECT_GE(asideAndPlaceholder, 1) << "a kill between the placeholder and the rename over it";
}

// Every kind of run killed after its journal records with the user's folders on the card, where
// names are matched without case and no rename can refuse to replace; TEMP stays on the local
// disk (the card is too small for its free-space margin). Every third record, and the last:
// the card is slow and the same kills run on ext4 one by one.
TEST_F(ExfatCardTest, EachRunKilledAfterEachJournalRecordOnTheCardLosesNothing) {
  const std::string base = CardFolder("runs");
  for (const CrashRunKind& kind : CrashRunKinds()) {
    EXPECT_GE(KillAfterEachRecord(kind, base, local.Path(), 3), 2U) << kind.label;
  }
}

}  // namespace
}  // namespace kelvra
