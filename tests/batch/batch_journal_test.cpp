// The change journal as the batch tool writes it: each run's renames undone by `undo`, a torn
// line that swallows nothing, names that are not UTF-8 kept byte for byte, quick renames and
// RAR volume sets journaled, and a run undone once only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "state/rename_journal.h"
#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;  // file name (its bytes) -> content

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Compares names and contents together, so two files that swapped names would show up as a
// difference. It does not descend into subfolders.
Folder Contents(const std::string& folder) {
  Folder files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadText(entry.path().string());
  }
  return files;
}

// Gives each test an empty ROM folder and a program folder with a database that knows both test
// ROMs. The program folder is writable here, so the journal lies in it, and that file is what
// links a rename run to the undo that follows.
class BatchJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteText(prog + "/NDSRELS.INI", kStarAndMoonDatabase); }

  BatchResult Batch(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunBatch(args);
  }
  [[nodiscard]] std::string JournalPath() const { return prog + "/" + kRenameJournalFileName; }
  // The run id of the newest record, or an empty string when the journal has none. The tests take
  // it right after a rename, while that run's records are still the last ones.
  [[nodiscard]] std::string LastRun() const {
    const auto journal = ReadJournal(JournalPath());
    return journal.empty() ? std::string() : journal.back().run;
  }

  // Has to stay ahead of the two paths: members are initialised in the order of declaration, and
  // both paths are made from it.
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

TEST_F(BatchJournalTest, ATornLastLineSwallowsNothingOfTheNextRun) {
  WriteRom(roms + "/a.nds", StarRom());
  WriteRom(roms + "/b.nds", MoonRom());
  const std::string moon = ReadText(roms + "/b.nds");
  const std::string star = ReadText(roms + "/a.nds");
  ASSERT_EQ(Batch({"rename", "--repack", "none", roms, "a.nds"}).exitCode, 0);
  // A crash while the last line was written: it ends half way, without its newline.
  const std::string journal = ReadText(JournalPath());
  // Keeps the subtraction below from wrapping round, and leaves something of the record to be
  // torn.
  ASSERT_GT(journal.size(), 20U);
  WriteText(JournalPath(), journal.substr(0, journal.size() - 12));

  // This run appends to a file that does not end in a newline. Were its first record joined to the
  // torn one, neither could be read, and the undo would miss this run.
  const auto second = Batch({"rename", "--repack", "none", roms, "b.nds"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string run = LastRun();
  ASSERT_FALSE(run.empty());

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  ASSERT_FALSE(undone.Lines().empty());
  EXPECT_EQ(undone.Lines().front(), "Undoing rename run " + run) << undone.out;
  EXPECT_EQ(Contents(roms), (Folder{{"b.nds", moon}, {kStarName, star}})) << "the second run undone, the first kept";
}

TEST_F(BatchJournalTest, ANameThatIsNotUtf8ComesBackByteForByte) {
  // Neither byte is valid here: 0xE9 opens a three-byte sequence but a space follows, and 0xFF
  // never occurs in UTF-8. JSON text cannot carry such a name as it stands, so the journal has to
  // encode it in a reversible way.
  const std::string odd = "caf\xe9 \xff.nds";
  WriteRom(roms + "/" + odd, StarRom());
  const Folder before = Contents(roms);
  const auto renamed = Batch({"rename", "--repack", "none", roms});
  ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
  ASSERT_TRUE(Exists(roms + "/" + kStarName)) << renamed.out;

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(Contents(roms), before) << undone.out;
}

TEST_F(BatchJournalTest, ASecondUndoOfARunSaysSoAndChangesNothing) {
  WriteRom(roms + "/a.nds", StarRom());
  WriteRom(roms + "/b.nds", MoonRom());
  const Folder before = Contents(roms);
  ASSERT_EQ(Batch({"rename", "--repack", "none", roms}).exitCode, 0);
  const std::string run = LastRun();
  const auto first = Batch({"undo"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Contents(roms), before) << first.out;

  // A file takes one of the run's new names again: a replay would move it.
  WriteRom(roms + "/" + kStarName, StarRom());
  const Folder now = Contents(roms);
  // The run is asked for once as the latest and once by its id; both ways must notice that it was
  // undone. The first element spells out its type because the loop's list takes its element type
  // from it.
  for (const std::vector<std::string>& undo : {std::vector<std::string>{"undo"}, {"undo", run}}) {
    const auto again = Batch(undo);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.Lines(),
              std::vector<std::string>{"Rename run " + run + " was undone already; nothing was changed"});
    EXPECT_EQ(Contents(roms), now);
  }
}

TEST_F(BatchJournalTest, QuickRenamesOfAPlainRomAndAnArchiveAreUndone) {
  WriteRom(roms + "/a.nds", StarRom());
  WriteZip(roms + "/m.zip", {FileEntry("m.nds", BuildRom(MoonRom()))});
  const Folder before = Contents(roms);
  const auto trimmed = Batch({"trim", "--quick-rename", roms});
  ASSERT_EQ(trimmed.exitCode, 0) << trimmed.err;
  ASSERT_FALSE(Exists(roms + "/a.nds")) << trimmed.out;
  ASSERT_FALSE(Exists(roms + "/m.zip")) << trimmed.out;

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_TRUE(Contains(undone.out, "Renamed back 2 files")) << undone.out;
  // The names come back; the trimmed copies the run wrote stay beside them.
  Folder after = Contents(roms);
  // Only the original names are checked, as the folder now holds more files than before. Indexing
  // adds an empty entry for a missing name, so a file that did not come back fails the comparison
  // with its content.
  for (const auto& [name, content] : before) {
    EXPECT_EQ(after[name], content) << name;
  }
}

TEST_F(BatchJournalTest, ARarVolumeSetIsUndoneAsOne) {
  RarSpec spec;
  RarEntry entry;
  entry.name = "rom.nds";
  entry.data = BuildRom(StarRom());
  spec.entries.push_back(entry);
  // Rounding up keeps the set at three volumes: 100 bytes would be cut into 34, 34 and 32, while
  // plain division gives 33 and leaves one byte for a fourth.
  const auto volumes = BuildRarVolumes(RarVersion::Rar5, spec, entry.data.size() / 3 + 1);
  ASSERT_EQ(volumes.size(), 3U);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    WriteBytes(roms + "/game.part" + std::to_string(i + 1) + ".rar", volumes[i]);
  }
  const Folder before = Contents(roms);
  // Only the first volume is named; the other two have to follow it, or the set could no longer be
  // opened as one.
  const auto renamed = Batch({"rename", "--repack", "none", roms, "game.part1.rar"});
  ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
  ASSERT_TRUE(Exists(roms + "/Star Harbour Racing.part3.rar")) << renamed.out;
  EXPECT_EQ(ReadJournal(JournalPath()).size(), 3U) << "every volume's rename";

  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_TRUE(Contains(undone.out, "Renamed back 3 files")) << undone.out;
  EXPECT_EQ(Contents(roms), before) << undone.out;
}

TEST_F(BatchJournalTest, ARunInTheFormerJournalIsStillUndone) {
  WriteRom(roms + "/" + kStarName, StarRom());
  // Taken from the file as it now stands, so that the handwritten record matches it in size and
  // modification time. The file is planted under its new name and a.nds never existed, so the undo
  // can learn the old name from the record alone.
  const FileStamp stamp = StampOf(roms + "/" + kStarName);
  // One line per action, written after it, as earlier versions did; then a run of this one.
  WriteText(JournalPath(), R"({"run":"20240101T000000Z-1-0","time":"2024-01-01T00:00:00Z","action":"rename","from":")" +
                               roms + R"(/a.nds","to":")" + roms + "/" + kStarName + R"(","size":)" +
                               std::to_string(stamp.size) + R"(,"modified":)" + std::to_string(stamp.modified) + "}\n");
  const auto undone = Batch({"undo"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(undone.Lines().front(), "Undoing rename run 20240101T000000Z-1-0") << undone.out;
  EXPECT_TRUE(Exists(roms + "/a.nds")) << undone.out;
  // The undo must also be remembered for a run recorded in this form, or a second call would try
  // to replay it.
  EXPECT_EQ(Batch({"undo"}).Lines(),
            std::vector<std::string>{"Rename run 20240101T000000Z-1-0 was undone already; nothing was changed"});
}

}  // namespace
}  // namespace kelvra
