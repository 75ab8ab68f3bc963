/*
 * Runs the batch tool's rename command on a temporary ROM folder and checks the exit code, the log
 * and the files left behind. Before each test the fixture puts a release database in the program
 * folder, and Args points the run there. A test then plants ROMs or archives, calls RunBatch and
 * compares the folder listing with what the repack choice or the refusal should leave. The
 * expected exit codes differ by outcome: 0 for a full run, 1 without a database, 2 for bad usage
 * and 3 when an archive was skipped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

class BatchRenameRunTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteText(prog + "/NDSRELS.INI", test::kStarAndMoonDatabase); }
  [[nodiscard]] std::vector<std::string> Args(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }
  [[nodiscard]] std::string Src(const std::string& name) const { return roms + "/" + name; }

  // Must stay declared before prog and roms: members are initialised in declaration order, and
  // both call dir.Folder.
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

TEST_F(BatchRenameRunTest, EveryRepackChoiceFromTheCommandLine) {
  for (const RepackWordCase& c : RepackWordCases()) {
    SCOPED_TRACE(c.word);
    // Each choice starts from an empty folder, since the listing compared below would otherwise
    // include the previous choice's output.
    for (const std::string& name : ListTree(roms)) {
      std::filesystem::remove(Src(name));
    }
    WriteStarAndMoon(roms);
    const auto result = RunBatch(Args({"rename", "--repack", c.word, roms}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(result.Lines().empty());
    EXPECT_EQ(result.Lines().back(), "Renamed 2 ROMs succesfully") << result.out;
    EXPECT_EQ(ListTree(roms), c.output);
  }
}

TEST_F(BatchRenameRunTest, TheSettingsFileGivesRepackAsAndTheNameForm) {
  // With no --repack in the arguments these keys decide: RepackAs=1 gives a zip, and the two
  // RENAMER keys put "0123 - " before the title.
  WriteText(prog + "/KELVRA2.INI", "[SETS]\r\nRepackAs=1\r\n[RENAMER]\r\nRelease No=1\r\nDash Release No=1\r\n");
  WriteRom(Src("a.nds"), StarRom());
  const auto result = RunBatch(Args({"rename", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string zip = Src("0123 - Star Harbour Racing.zip");
  EXPECT_EQ(result.Lines(),
            (Lines{"Repacking as Zip file " + zip, "Repacked as Zip file " + zip,
                   DeletedLine(Src("a.nds"), "0123 - Star Harbour Racing.zip"), "Renamed 1 ROMs succesfully"}));

  // The flag wins over the file.
  WriteRom(Src("b.nds"), MoonRom());
  // Naming b.nds keeps the run to that file, as the zip from the first half still lies in roms.
  // The name form still comes from the settings, hence "0077 - ".
  const auto flagged = RunBatch(Args({"rename", "--repack", "none", roms, "b.nds"}));
  EXPECT_EQ(flagged.Lines(), (Lines{"Renamed b.nds to 0077 - Moon Patrol.NDS", "Renamed 1 ROMs succesfully"}));
}

TEST_F(BatchRenameRunTest, WithoutADatabaseNothingIsTouched) {
  std::filesystem::remove(prog + "/NDSRELS.INI");
  WriteStarAndMoon(roms);
  const auto result = RunBatch(Args({"rename", roms}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("rename needs the release database " + prog + "/NDSRELS.INI"), std::string::npos)
      << result.err;
  EXPECT_EQ(ListTree(roms), (Names{"a.nds", "b.zip"}));
}

TEST_F(BatchRenameRunTest, BadUsageIsRefused) {
  // In turn: an unknown repack word, --repack without a value, two flags that trim takes but
  // rename does not, and no source folder.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"rename", "--repack", "rar", roms},
                                                                                    {"rename", "--repack"},
                                                                                    {"rename", "--permanent", roms},
                                                                                    {"rename", "--quick-rename", roms},
                                                                                    {"rename"}}) {
    const auto result = RunBatch(Args(args));
    EXPECT_EQ(result.exitCode, 2) << args[1];
    EXPECT_NE(result.err.find("rename [--repack 7z|zip|nds|none] SOURCE_FOLDER"), std::string::npos) << result.err;
  }
}

TEST_F(BatchRenameRunTest, ADamagedArchiveIsSkippedWithItsLinesAndTheRunGoesOn) {
  // The ROM entry can be read and only broken.bin cannot, so one bad entry is enough to skip the
  // whole archive.
  const auto zip = BuildStoredZip(
      {{"rom.nds", BuildRom(StarRom()), std::nullopt}, {"broken.bin", std::vector<std::uint8_t>(100, 7), 5000}});
  WriteBytes(Src("a.zip"), zip);
  WriteZip(Src("b.zip"), {FileEntry("rom.nds", BuildRom(MoonRom()))});
  const auto result = RunBatch(Args({"rename", "--repack", "zip", roms}));
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(result.err, "");
  const Lines lines = result.Lines();
  ASSERT_GE(lines.size(), 4U) << result.out;
  EXPECT_EQ(lines[0], "Extracting archive a.zip");
  EXPECT_EQ(lines[1], "Error handling a.zip, skipping file");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the reason open.
  EXPECT_EQ(lines[2].rfind("Reason: Cannot unpack " + Src("a.zip") + ": entry \"broken.bin\" cannot be read", 0), 0U)
      << lines[2];
  EXPECT_EQ(lines[3], "Extracting archive b.zip") << "the run goes on with the next archive";
  EXPECT_EQ(lines.back(), "Renamed 1 ROMs succesfully");
  EXPECT_EQ(ReadBytes(Src("a.zip")), zip);
  // b.zip has given way to the archive with the new name, and nothing unpacked from a.zip is left
  // behind.
  EXPECT_EQ(ListTree(roms), (Names{"Moon Patrol.zip", "a.zip"}));
}

}  // namespace
}  // namespace kelvra
