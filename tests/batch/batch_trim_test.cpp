/*
 * Runs the batch tool's trim command on small ROMs in a temporary folder and checks the exit
 * status, the printed lines and the bytes left on disk. A test fills the ROM folder, runs the tool
 * once or twice, then compares the files with what they held before. The status tells failures
 * apart: 2 for bad usage, 3 when handling an entry fails, and 0 even when a ROM could not be
 * opened. Default test ROMs have 0x30000 bytes and trim to 0x10000, which the expected totals rest
 * on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::Exists;
using test::ReadBytes;
using test::RomOfSize;
using test::RunBatch;
using test::RunBatchAsNobody;
using test::TempDir;
using Lines = std::vector<std::string>;

std::size_t EntryCount(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class BatchTrimTest : public ::testing::Test {
 protected:
  // Declared first because the two folders below are made from it: members initialise in
  // declaration order.
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
  std::vector<std::string> Args(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog, "trim"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }
};

TEST_F(BatchTrimTest, BadUsageExitsWithStatus2AndPrintsNothingOnStdout) {
  // In turn: no command, an unknown command, no folder, an unknown option, and two options whose
  // value is absent. They go to RunBatch directly, since Args would supply a program folder and a
  // command.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"rename-all", roms}, {"trim"}, {"trim", "--bogus", roms}, {"trim", roms, "--output"}, {"--program-folder"},
  };
  for (const auto& args : cases) {
    const auto result = RunBatch(args);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: kelvra-batch"), std::string::npos);
  }
}

TEST_F(BatchTrimTest, WithoutNamesEveryListedFileIsSelectedInCaseInsensitiveOrder) {
  test::WriteRom(roms + "/b.nds", RomOfSize());
  test::WriteRom(roms + "/A.NDS", RomOfSize());
  test::WriteRom(roms + "/.hidden.nds", RomOfSize());
  test::WriteText(roms + "/notes.txt", "x");
  // A folder with a ROM's extension must not be selected: the heading below counts 2, without this
  // folder, the hidden file and the text file.
  std::filesystem::create_directory(roms + "/folder.nds");

  const auto result = RunBatch(Args({roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // 2 x 0x30000 = 393216 bytes before and 2 x 0x10000 = 131072 after. One ROM saves 131072 bytes,
  // or 0.125 MB, which prints rounded as 0.13.
  EXPECT_EQ(
      result.Lines(),
      (Lines{"Starting Trimmer ( 2 ROMs)", "Trimmed A_trim.NDS Saved : 0.13 MB", "Trimmed b_trim.NDS Saved : 0.13 MB",
             "Successfully trimmed 2 roms", "Total size of files untrimmed = 0.38MB (393216 bytes)",
             "Total size of files trimmed = 0.13MB (131072 bytes)", "Total of space saved = 0.25MB (262144 bytes)"}));
  EXPECT_FALSE(Exists(roms + "/.hidden_trim.NDS"));
}

TEST_F(BatchTrimTest, NamedFilesOnlyAndAMissingNameIsReportedLikeADeletedFile) {
  test::WriteRom(roms + "/A.nds", RomOfSize());
  test::WriteRom(roms + "/B.nds", RomOfSize());
  const auto result = RunBatch(Args({"--permanent", roms, "Gone.nds", "B.nds"}));
  EXPECT_EQ(result.exitCode, 0);
  const Lines lines = result.Lines();
  ASSERT_GE(lines.size(), 4U);
  // The heading counts the missing name too. B.nds comes before Gone.nds although it was named
  // last, so the work does not follow the order of the arguments.
  EXPECT_EQ(lines[0], "Starting Trimmer ( 2 ROMs)");
  EXPECT_EQ(lines[1], "Trimmed B.nds Saved : 0.13 MB");
  EXPECT_EQ(lines[2], "Error opening " + roms + "/Gone.nds, Skipping file");
  EXPECT_EQ(std::filesystem::file_size(roms + "/A.nds"), 0x30000U);
  EXPECT_EQ(std::filesystem::file_size(roms + "/B.nds"), 0x10000U);
}

TEST_F(BatchTrimTest, OutputFolderRulesOutPermanentTrim) {
  const auto original = test::BuildRom(RomOfSize());
  test::WriteBytes(roms + "/A.nds", original);
  const std::string out = dir / "out";
  // With an output folder given, --permanent leaves the source alone. The copy goes into a
  // subfolder named after the ROM and has no _trim suffix.
  const auto result = RunBatch(Args({"--permanent", "--output", out, "--separate-folders", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(roms + "/A.nds"), original);
  EXPECT_EQ(std::filesystem::file_size(out + "/A/A.nds"), 0x10000U);
}

TEST_F(BatchTrimTest, AnOutputFolderNotThereYetIsMadeAndFilled) {
  const auto rom = test::BuildRom(RomOfSize());
  test::WriteBytes(roms + "/A.nds", rom);
  test::WriteZip(roms + "/B.zip", {test::FileEntry("B.nds", rom)});
  test::WriteSevenZip(roms + "/C.7z", {test::FileEntry("C.nds", rom)});
  const std::string out = dir / "new/out";

  // A dry run makes nothing.
  const auto dry = RunBatch(Args({"--output", out, "--dry-run", roms}));
  EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
  EXPECT_FALSE(Exists(dir / "new"));

  const auto result = RunBatch(Args({"--output", out, roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Successfully trimmed 3 roms"), std::string::npos) << result.out;
  const std::vector<std::uint8_t> trimmed(rom.begin(), rom.begin() + 0x10000);
  for (const char* name : {"A.nds", "B.nds", "C.nds"}) {
    EXPECT_EQ(ReadBytes(out + "/" + name), trimmed) << name;
  }
  // The three entries are the three ROMs, so no temporary file or unpacked archive may stay
  // behind.
  EXPECT_EQ(EntryCount(out), 3U);
  EXPECT_EQ(ReadBytes(roms + "/A.nds"), rom);
}

TEST_F(BatchTrimTest, AnEntryThatFailsIsALineAndTheRunEndsWithStatus3) {
  test::WriteRom(roms + "/A.nds", RomOfSize());
  auto bad = test::BuildRom(RomOfSize());
  // One changed byte makes the trim of B.nds fail, while A and C stay valid and show that the run
  // carries on past it.
  bad[0x83] = 0xF0;
  test::WriteBytes(roms + "/B.nds", bad);
  test::WriteRom(roms + "/C.nds", RomOfSize());
  const auto result = RunBatch(Args({roms}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err, "");
  const Lines lines = result.Lines();
  // Nine lines: the heading, one for A, two for B (error and reason), one for C, the count and
  // three totals.
  ASSERT_EQ(lines.size(), 9U) << result.out;
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Starting Trimmer ( 3 ROMs)", "Trimmed A_trim.NDS Saved : 0.13 MB",
                   "Error handling B.nds, skipping file"}));
  EXPECT_EQ(lines[3].rfind("Reason: Cannot trim " + roms + "/B.nds: ", 0), 0U) << lines[3];
  EXPECT_EQ(lines[4], "Trimmed C_trim.NDS Saved : 0.13 MB");
  EXPECT_EQ(lines[5], "Successfully trimmed 2 roms");
  EXPECT_EQ(ReadBytes(roms + "/B.nds"), bad);
}

TEST_F(BatchTrimTest, AnOutputFolderThatCannotBeCreatedFailsEachEntry) {
  test::WriteRom(roms + "/A.nds", RomOfSize());
  // A regular file in the middle of the path makes the folder impossible to create, even for root,
  // whom permissions would not stop.
  test::WriteText(dir / "file", "not a folder");
  const auto result = RunBatch(Args({"--output", dir / "file/out", "--separate-folders", roms}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.out.find("Reason: Cannot create folder"), std::string::npos) << result.out;
  EXPECT_EQ(std::filesystem::file_size(roms + "/A.nds"), 0x30000U);
}

TEST_F(BatchTrimTest, AFullDiskLeavesNoHalfWrittenCopyAndTheSourceIntact) {
  const auto original = test::BuildRom(RomOfSize(0x40000, 0x80000));
  test::WriteBytes(roms + "/A.nds", original);
  const std::string out = dir.Folder("out");
  test::WriteBytes(out + "/A.nds", original);  // an older, untrimmed copy: the trim may replace it
  // The second argument makes the write of the copy break off with "File too large", the system's
  // text for EFBIG, so no real disk has to be filled.
  const auto result = RunBatch(Args({"--output", out, roms}), 0x20000);
  EXPECT_EQ(result.exitCode, 3);
  const Lines lines = result.Lines();
  ASSERT_EQ(lines.size(), 7U) << result.out;
  EXPECT_EQ(lines[1], "Error handling A.nds, skipping file");
  EXPECT_NE(lines[2].find("File too large"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Successfully trimmed 0 roms");
  EXPECT_EQ(ReadBytes(roms + "/A.nds"), original);
  EXPECT_EQ(ReadBytes(out + "/A.nds"), original);
  // Still one entry, the older copy: no partial file may lie beside it.
  EXPECT_EQ(EntryCount(out), 1U);
}

// An ordinary user's ROM without write permission: a copy-trim only reads it; a cut in place
// is refused with the system's reason and leaves it as it was.
TEST_F(BatchTrimTest, AnOrdinaryUserCopyTrimsARomItCannotWrite) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the tool as another user";
  }
  ::chmod(dir.Path().c_str(), 0755);
  // The folders change hands so the tool can create files in them; the ROM written next stays
  // root's.
  for (const std::string& folder : {prog, roms}) {
    ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNobody), 0);
  }
  test::WriteRom(roms + "/game.nds", RomOfSize());  // root's, 0644: readable, not writable for nobody
  const auto original = ReadBytes(roms + "/game.nds");
  const std::vector<std::string> env = {"HOME=" + dir.Path()};

  const auto copy = RunBatchAsNobody(Args({roms, "game.nds"}), env);
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  ASSERT_GE(copy.Lines().size(), 2U) << copy.out;
  EXPECT_EQ(copy.Lines()[1], "Trimmed game_trim.NDS Saved : 0.13 MB");
  EXPECT_EQ(ReadBytes(roms + "/game_trim.NDS"),
            std::vector<std::uint8_t>(original.begin(), original.begin() + 0x10000));

  // The user owns the folder and could replace the file there, yet the cut must fail and leave the
  // bytes alone. The status is 0, unlike the 3 for an entry that fails while being handled.
  const auto cut = RunBatchAsNobody(Args({"--permanent", roms, "game.nds"}), env);
  EXPECT_EQ(cut.exitCode, 0) << cut.err;
  const Lines lines = cut.Lines();
  ASSERT_GE(lines.size(), 4U) << cut.out;
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 4),
            (Lines{"Error opening " + roms + "/game.nds, Skipping file", "Reason: Permission denied",
                   "Successfully trimmed 0 roms"}));
  EXPECT_EQ(ReadBytes(roms + "/game.nds"), original);
}

}  // namespace
}  // namespace kelvra
