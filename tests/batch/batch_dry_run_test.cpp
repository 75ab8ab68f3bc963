#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunBatch;
using test::TempDir;
using test::WriteText;
using Lines = std::vector<std::string>;

// Every file and folder below `folder`, with the content of each file.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    tree[relative] = entry.is_directory() ? std::string("<folder>") : ReadText(entry.path().string());
  }
  return tree;
}

bool Holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BatchDryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(prog + "/NDSRELS.INI", test::kStarAndMoonDatabase);
    MakeScratchFolder(prog + "/TEMP");
    WriteText(prog + "/TEMP/left by a run.txt", "kept");  // TEMP as another run may have left it
  }
  [[nodiscard]] test::BatchResult Batch(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunBatch(args);
  }
  // The dry run leaves every byte of the sources, the program folder and TEMP as it was.
  test::BatchResult DryRun(std::vector<std::string> rest) const {
    const auto before = Snapshot(dir.Path());
    auto result = Batch(std::move(rest));
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result;
  }

  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

TEST_F(BatchDryRunTest, TrimSaysWhatTheRunThenDoes) {
  test::RomSpec big;
  big.usedSize = 0x10000;
  big.fileSize = 0x30000;
  test::RomSpec small = big;
  small.fileSize = 0x10000;
  test::WriteRom(roms + "/big.nds", big);
  test::WriteRom(roms + "/small.nds", small);
  test::WriteZip(roms + "/packed.zip", {test::FileEntry("inner.nds", test::BuildRom(big))});

  const Lines dry = DryRun({"trim", "--dry-run", roms}).Lines();
  EXPECT_EQ(dry, (Lines{"would trim big.nds: 0.19 MB → 0.06 MB as big_trim.NDS",
                        "would trim inner.nds from packed.zip: 0.19 MB → 0.06 MB into " + roms,
                        "would leave small.nds as it is: File already trimmed, skipping..."}));

  const Lines real = Batch({"trim", roms}).Lines();
  EXPECT_TRUE(Holds(real, "Trimmed big_trim.NDS Saved : 0.13 MB"));
  EXPECT_TRUE(Holds(real, "Unpacked, and trimmed inner.nds; Saved : 0.13 MB"));
  EXPECT_TRUE(Holds(real, "File already trimmed, skipping..."));
  EXPECT_TRUE(Holds(real, "Successfully trimmed 2 roms"));
  EXPECT_EQ(fs::file_size(roms + "/inner.nds"), 0x10000U);

  // In place, a ROM without a valid header is refused, in the dry run as in the real one.
  test::RomSpec broken = big;
  broken.validChecksum = false;
  test::WriteRom(roms + "/broken.nds", broken);
  const Lines permanent = DryRun({"trim", "--dry-run", "--permanent", roms, "broken.nds"}).Lines();
  EXPECT_EQ(permanent, (Lines{"would leave broken.nds as it is: Not trimmed: broken.nds has no valid DS header "
                              "checksum, file left unchanged"}));
}

TEST_F(BatchDryRunTest, ArchivesThatGiveNoRomSayWhyTheyWouldBeLeft) {
  test::WriteZip(roms + "/notes.zip", {test::FileEntry("notes.nds", "These are my notes, not a game.")});
  WriteText(roms + "/broken.rar", "not an archive");
  const Lines dry = DryRun({"trim", "--dry-run", roms}).Lines();
  EXPECT_EQ(dry, (Lines{"would leave broken.rar as it is: broken.rar could not be unpacked, skipping",
                        "would leave notes.zip as it is: notes.nds in notes.zip is not a Nintendo DS ROM, skipping"}));

  const auto before = Snapshot(roms);
  const Lines real = Batch({"trim", roms}).Lines();
  EXPECT_TRUE(Holds(real, "broken.rar could not be unpacked, skipping")) << testing::PrintToString(real);
  EXPECT_TRUE(Holds(real, "notes.nds in notes.zip is not a Nintendo DS ROM, skipping")) << testing::PrintToString(real);
  EXPECT_TRUE(Holds(real, "Successfully trimmed 0 roms"));
  EXPECT_EQ(Snapshot(roms), before);
}

TEST_F(BatchDryRunTest, RenameSaysWhatTheRunThenDoes) {
  test::WriteRom(roms + "/a.nds", test::StarRom());
  test::WriteRom(roms + "/b.nds", test::MoonRom());
  WriteText(roms + "/Moon Patrol.NDS", "a file of the name b would take");
  test::RomSpec unknown = test::StarRom();
  unknown.gameCode = "QQQE";
  test::WriteRom(roms + "/unknown.nds", unknown);
  test::WriteZip(roms + "/c.zip", {test::FileEntry("rom.nds", test::BuildRom(test::StarRom()))});

  const Lines dry = DryRun({"rename", "--dry-run", "--repack", "none", roms}).Lines();
  const Lines expected = {
      "would rename a.nds to Star Harbour Racing.NDS",
      "would rename b.nds to Moon Patrol.1.NDS",  // the name is taken
      "would rename c.zip to Star Harbour Racing.zip",
      "would leave unknown.nds as it is: No details found in release database for this rom, sorry",
  };
  for (const std::string& line : expected) {
    EXPECT_TRUE(Holds(dry, line)) << line << "\n" << testing::PrintToString(dry);
  }
  EXPECT_EQ(dry.size(), 5U) << testing::PrintToString(dry);  // and Moon Patrol.NDS itself, not a ROM

  const Lines real = Batch({"rename", "--repack", "none", roms}).Lines();
  EXPECT_TRUE(Holds(real, "Renamed a.nds to Star Harbour Racing.NDS"));
  EXPECT_TRUE(Holds(real, "Renamed b.nds to Moon Patrol.1.NDS"));
  EXPECT_TRUE(Holds(real, "Renamed from c.zip to Star Harbour Racing.zip"));
  EXPECT_TRUE(Holds(real, "No details found in release database for this rom, sorry"));

  // Repacking: the archive would go once the new one holds its ROM, as it then does.
  const Lines repack = DryRun({"rename", "--dry-run", "--repack", "7z", roms, "Star Harbour Racing.zip"}).Lines();
  EXPECT_EQ(repack, (Lines{"would repack Star Harbour Racing.zip as Star Harbour Racing.7z, deleting Star Harbour "
                           "Racing.zip"}));
  ASSERT_EQ(Batch({"rename", "--repack", "7z", roms, "Star Harbour Racing.zip"}).exitCode, 0);
  EXPECT_FALSE(test::Exists(roms + "/Star Harbour Racing.zip"));
  EXPECT_TRUE(test::Exists(roms + "/Star Harbour Racing.7z"));
}

}  // namespace
}  // namespace kelvra
