/*
 * Renames ROMs through the batch tool, then runs undo and checks which old names come back. The
 * journal in the program folder links the two: it records a renamed file's old and new path, its
 * run id and its stamp. Tests rename first, may read the journal to learn new names or run ids,
 * and may change files before the undo. A file that cannot be restored is reported while the rest
 * go on, with exit status 0; a run that cannot be found gives 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/rename_journal.h"
#include "support/archive_fixtures.h"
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

// Builds one section of the database text, with CRLF line ends; sections joined together make the
// file. The code, such as AXYE, is the one RomOf puts into the ROM that this section should match.
std::string Release(const char* code, int number, const char* name) {
  return std::string("[SPACEGAME") + code + "A3F]\r\nRelease No=" + std::to_string(number) + "\r\nName=" + name +
         "\r\nCountry=EUR\r\nLanguages=English\r\n";
}

test::RomSpec RomOf(const char* code) {
  test::RomSpec spec;
  spec.gameCode = code;
  spec.usedSize = 0x10000;
  spec.fileSize = 0x20000;
  return spec;
}

// Every file of a folder by name, with its content.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The map sorts by name, so two snapshots compare equal whatever order the folder is listed
    // in.
    files[entry.path().filename().string()] = ReadText(entry.path().string());
  }
  return files;
}

class BatchUndoTest : public ::testing::Test {
 protected:
  // Runs after the members below are constructed, so both folders exist. A full rename changes
  // four names: a, b, c and b.sav, which follows its ROM. The EXYE section serves the archive that
  // a later test adds.
  void SetUp() override {
    WriteText(prog + "/NDSRELS.INI", Release("AXYE", 1, "Alpha Run") + Release("BXYE", 2, "Beta Run") +
                                         Release("CXYE", 3, "Gamma Run") + Release("EXYE", 5, "Epsilon Run"));
    test::WriteRom(roms + "/a.nds", RomOf("AXYE"));
    test::WriteRom(roms + "/b.nds", RomOf("BXYE"));
    WriteText(roms + "/b.sav", "save of b");
    test::WriteRom(roms + "/c.nds", RomOf("CXYE"));
    test::WriteRom(roms + "/unknown.nds", RomOf("DXYE"));  // not in the database
  }

  test::BatchResult Batch(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunBatch(args);
  }
  [[nodiscard]] std::vector<JournalAction> Journal() const { return ReadJournal(prog + "/rename-journal.jsonl"); }

  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

TEST_F(BatchUndoTest, UndoRestoresEveryNameTheRunGave) {
  const auto before = Contents(roms);
  const auto renamed = Batch({"rename", "--repack", "none", roms});
  ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
  const auto after = Contents(roms);
  // Without a real change here, the comparison after the undo would also pass for an undo that
  // does nothing.
  ASSERT_NE(after, before);
  EXPECT_EQ(after.count("a.nds") + after.count("b.nds") + after.count("c.nds"), 0U) << renamed.out;

  // One journal line per rename (three ROMs and a save), all of one run, with the files' stamps.
  const std::vector<JournalAction> journal = Journal();
  ASSERT_EQ(journal.size(), 4U);
  for (const JournalAction& action : journal) {
    EXPECT_EQ(action.run, journal.front().run);
    EXPECT_EQ(action.action, "rename");
    EXPECT_FALSE(action.time.empty());
    // The recorded size and modification time must match the file under its new name, so that a
    // later edit can be noticed.
    EXPECT_EQ(StampOf(action.to), (FileStamp{action.size, action.modified})) << action.to;
  }

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(Contents(roms), before) << undone.out;
  const auto lines = undone.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Undoing rename run " + journal.front().run);
  EXPECT_EQ(lines.back(), "Renamed back 4 files");
}

TEST_F(BatchUndoTest, UndoAfterAChangeReportsItAndRestoresTheRest) {
  ASSERT_EQ(Batch({"rename", "--repack", "none", roms}).exitCode, 0);
  std::map<std::string, std::string> newName;  // old file name -> new path
  for (const JournalAction& action : Journal()) {
    newName[fs::path(action.from).filename().string()] = action.to;
  }
  // Four distinct keys mean the lookups below find real entries; operator[] would otherwise insert
  // an empty path.
  ASSERT_EQ(newName.size(), 4U);
  // a: changed since; c: its old name taken by a new file; b and its save: as the run left them.
  WriteText(newName["a.nds"], "edited");
  WriteText(roms + "/c.nds", "a new file of that name");

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  const std::string out = undone.out;
  EXPECT_NE(
      out.find("Cannot undo the rename of " + roms + "/a.nds to " + fs::path(newName["a.nds"]).filename().string() +
               ": " + fs::path(newName["a.nds"]).filename().string() + " was changed since"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(": c.nds is taken"), std::string::npos) << out;
  // Two of four: b.nds and b.sav. The edited a and the c whose old name is occupied keep their new
  // names.
  EXPECT_NE(out.find("Renamed back 2 files"), std::string::npos) << out;
  EXPECT_EQ(ReadText(newName["a.nds"]), "edited") << "a changed file keeps its name";
  EXPECT_EQ(ReadText(roms + "/c.nds"), "a new file of that name") << "a taken name is never replaced";
  EXPECT_TRUE(test::Exists(newName["c.nds"]));
  EXPECT_TRUE(test::Exists(roms + "/b.nds"));
  EXPECT_EQ(ReadText(roms + "/b.sav"), "save of b");
  EXPECT_FALSE(test::Exists(newName["b.nds"]));
}

TEST_F(BatchUndoTest, UndoTakesARunByItsIdAndReportsADeletedSource) {
  // Run one renames a in place; run two repacks an archive as 7z and deletes it.
  ASSERT_EQ(Batch({"rename", "--repack", "none", roms, "a.nds"}).exitCode, 0);
  test::WriteZip(roms + "/e.zip", {test::FileEntry("e.nds", test::BuildRom(RomOf("EXYE")))});
  const auto repacked = Batch({"rename", "--repack", "7z", roms, "e.zip"});
  ASSERT_EQ(repacked.exitCode, 0) << repacked.err;
  ASSERT_FALSE(test::Exists(roms + "/e.zip")) << repacked.out;

  const std::vector<JournalAction> journal = Journal();
  std::set<std::string> runs;
  for (const JournalAction& action : journal) {
    runs.insert(action.run);
  }
  ASSERT_EQ(runs.size(), 2U);
  // The journal's first line belongs to the older run, the one a plain undo does not pick.
  const std::string first = journal.front().run;

  const auto last = Batch({"undo"});
  EXPECT_EQ(last.exitCode, 0);
  // The archive is gone, so there is no file to rename back: undo reports that and still exits
  // with 0.
  EXPECT_NE(last.out.find("Cannot undo: " + roms + "/e.zip was repacked as "), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("and deleted"), std::string::npos) << last.out;
  EXPECT_FALSE(test::Exists(roms + "/a.nds")) << "the last run only";

  // The older run can be undone after a later one, because its id selects it directly.
  const auto byId = Batch({"undo", first});
  EXPECT_EQ(byId.exitCode, 0) << byId.err;
  EXPECT_TRUE(test::Exists(roms + "/a.nds")) << byId.out;

  const auto missing = Batch({"undo", "no-such-run"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("holds no run no-such-run"), std::string::npos) << missing.err;
}

// An absent journal counts as a run not found: status 1 and a message naming the file, not an
// empty success.
TEST(BatchUndo, AProgramFolderWithoutAJournalHasNothingToUndo) {
  TempDir dir;
  const auto result = RunBatch({"--program-folder", dir.Path(), "undo"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("rename-journal.jsonl holds no run"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kelvra
