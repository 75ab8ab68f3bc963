/*
 * Runs the batch program on small archives and checks its exit code, its exact output lines and
 * the files left on disk. The fixture gives each test its own program and source folder; a test
 * writes archives into the source folder, calls RunBatch and compares the result with literal text
 * and folder listings. The last test takes the scratch folder's lock itself, so that a run on
 * another thread has to wait for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "support/trim_fixture.h"
#include "util/scratch_lock.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;

class BatchArchiveTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and the two below
  // call it in their initialisers.
  TempDir dir;
  std::string program = dir.Folder("prog");
  std::string source = dir.Folder("src");
};

TEST_F(BatchArchiveTest, TrimsInsideEveryKindOfArchive) {
  RomSpec wifi = Rom256KiB();
  wifi.wifiBlock = true;
  WriteArchive(ArchiveKind::Zip, source + "/a.zip", {FileEntry("a.nds", BuildRom(wifi))});
  WriteArchive(ArchiveKind::Rar, source + "/b.rar", {FolderEntry("B"), FileEntry("B/b.nds", BuildRom(Rom256KiB()))});
  WriteArchive(ArchiveKind::SevenZip, source + "/c.7z", {FileEntry("c.nds", BuildRom(Rom256KiB()))});
  const BatchResult result = RunBatch({"--program-folder", program, "trim", source});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Three ROMs of 262144 bytes make 786432; 786432 - 196744 = 589688 saved. The trimmed total does
  // not divide by three because the ROMs are not all alike: a.nds carries a Wi-Fi block.
  EXPECT_EQ(
      result.Lines(),
      (Lines{"Starting Trimmer ( 3 ROMs)", "Unpacking a.zip to temp directory", "Unpacked succesfully.",
             "Unpacked, and trimmed a.nds(Has Wifi); Saved : 0.19 MB", "Unpacking b.rar to temp directory",
             "Unpacked succesfully.", "Unpacked, and trimmed b.nds; Saved : 0.19 MB",
             "Unpacking c.7z to temp directory", "Unpacked succesfully.",
             "Unpacked, and trimmed c.nds; Saved : 0.19 MB", "Successfully trimmed 3 roms",
             "Total size of files untrimmed = 0.75MB (786432 bytes)",
             "Total size of files trimmed = 0.19MB (196744 bytes)", "Total of space saved = 0.56MB (589688 bytes)"}));
  // The archives stay, and b.nds lands directly in the source folder although it sat under B/ in
  // its archive.
  EXPECT_EQ(ListTree(source), (Lines{"a.nds", "a.zip", "b.nds", "b.rar", "c.7z", "c.nds"}));
  // Each ROM placed beside its archive was written ahead in the journal.
  EXPECT_EQ(ListTree(program), (Lines{"TEMP.lock", "TEMP/", "rename-journal.jsonl"}));
}

TEST_F(BatchArchiveTest, AnArchiveErrorIsTheArchivesLinesAndStatus3) {
  WriteText(source + "/bad.zip", "not a zip");
  const BatchResult result = RunBatch({"--program-folder", program, "trim", source});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err, "");
  const Lines lines = result.Lines();
  // An assertion that ends the test, because the lines below index into the result.
  ASSERT_EQ(lines.size(), 8U) << result.out;
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Starting Trimmer ( 1 ROMs)", "Unpacking bad.zip to temp directory",
                   "Error handling bad.zip, skipping file"}));
  // rfind with position 0 tests for a prefix. What follows the path is left unchecked.
  EXPECT_EQ(lines[3].rfind("Reason: Cannot unpack " + source + "/bad.zip: ", 0), 0U) << lines[3];
}

TEST_F(BatchArchiveTest, IdentifyReportsTheRomInsideAnArchive) {
  WriteArchive(ArchiveKind::SevenZip, source + "/game.7z",
               {FolderEntry("G"), FileEntry("G/rom.nds", BuildRom(Rom256KiB()))});
  const auto before = ReadBytes(source + "/game.7z");
  const BatchResult result = RunBatch({"--program-folder", program, "identify", source});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const Lines lines = result.Lines();
  // Guards lines[0] to lines[2] and back() below.
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[0], "Identifying 1 files");
  EXPECT_EQ(lines[1], "Identify : game.7z (G/rom.nds)");
  EXPECT_EQ(lines[2], "  Key : SPACEGAMEAXYEA3F");
  EXPECT_EQ(lines.back(), "  Release : no release database loaded");
  EXPECT_EQ(ReadBytes(source + "/game.7z"), before);
  EXPECT_EQ(ListTree(source), (Lines{"game.7z"}));
}

TEST_F(BatchArchiveTest, WaitsWhileAnotherRunHoldsTheScratchFolder) {
  WriteArchive(ArchiveKind::Zip, source + "/a.zip", {FileEntry("a.nds", BuildRom(Rom256KiB()))});
  auto held = ScratchFolderLock::TryAcquire(program);
  ASSERT_TRUE(held.has_value());
  // The async policy forces a second thread; a deferred call would never report timeout in the
  // wait below.
  auto run = std::async(std::launch::async, [&] { return RunBatch({"--program-folder", program, "trim", source}); });
  EXPECT_EQ(run.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_FALSE(Exists(source + "/a.nds"));  // nothing happens while the other run holds the folder
  // Has to come before run.get(): the run waits for this lock, so getting its result first would
  // block forever.
  held.reset();
  const BatchResult result = run.get();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "kelvra-batch: waiting for another Kelvra run to finish with " + program + "/TEMP\n");
  EXPECT_TRUE(Exists(source + "/a.nds"));
}

}  // namespace
}  // namespace kelvra
