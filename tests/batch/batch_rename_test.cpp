/*
 * Checks how trim --quick-rename and identify use the release database and the settings file in
 * the program folder. The fixture only makes empty folders, so each test writes the database or
 * settings it needs, and leaving one out is itself the case under test. The runs are judged by
 * their log lines, by the names and sizes of the ROMs afterwards, and by files that must stay as
 * they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::Exists;
using test::ReadText;
using test::RomOfSize;
using test::RunBatch;
using test::TempDir;
using test::WriteText;
using Lines = std::vector<std::string>;

// The section name is the key that identify prints for the ROM built by RomOfSize(), so the two
// must change together. The other values reappear in expected names and lines: 123 as "0123", EUR
// as it is, and the three languages as "M3" or "(3)".
constexpr const char* kDatabase =
    "; made-up releases\r\n[SPACEGAMEAXYEA3F]\r\nRelease No=123\r\nName=Star Harbour Racing\r\nCountry=EUR\r\n"
    "Languages=English,French,German\r\n";

class BatchRenameTest : public ::testing::Test {
 protected:
  // Comes first because the folders below are made by calls on it while the members are
  // initialised in order.
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
  std::string out = dir.Folder("out");

  [[nodiscard]] std::vector<std::string> Args(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }
  [[nodiscard]] std::string Rom(const std::string& name) const { return roms + "/" + name; }
};

TEST_F(BatchRenameTest, QuickRenameTakesTheRenamingOptionsButNotTheTrimOptionsFromTheSettingsFile) {
  WriteText(prog + "/NDSRELS.INI", kDatabase);
  // The RENAMER keys should shape the new name, while the TRIM and PATHS keys are there to be
  // ignored. Release No and its dash give "0123 -", the country and language count add EUR and M3,
  // and Seperator=2 puts underscores where the spaces were: 0123_-_Star_Harbour_Racing_EUR_M3.
  const std::string settings =
      "[RENAMER]\r\nRelease No=1\r\nDash Release No=1\r\nCountry Code=1\r\nDash Country Code=1\r\n"
      "Language Count=1\r\nSeperator=2\r\n[TRIM]\r\nPermatrim=1\r\n[PATHS]\r\nUse Custom=1\r\nCustom Output=" +
      out + "\r\nIndividual=1\r\n";
  WriteText(prog + "/KELVRA2.INI", settings);
  test::WriteRom(Rom("game.nds"), RomOfSize());
  WriteText(Rom("game.sav"), "save");

  const auto result = RunBatch(Args({"trim", "--quick-rename", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string name = "0123_-_Star_Harbour_Racing_EUR_M3";
  const Lines lines = result.Lines();
  // Stops the test here on a wrong count, because the indexing below would otherwise run past the
  // end.
  ASSERT_EQ(lines.size(), 8U) << result.out;
  EXPECT_EQ(lines[1], "Save found and renamed.");
  EXPECT_EQ(lines[2], "File successfully renamed from game.nds to " + Rom(name + ".NDS"));
  EXPECT_EQ(lines[3], "Trimmed " + name + "_trim.NDS Saved : 0.13 MB");
  EXPECT_EQ(ReadText(Rom(name + ".SAV")), "save");
  // The renamed ROM keeps its full 0x30000 bytes because the trimmed data went to a separate _trim
  // file; Permatrim=1 would have cut this one.
  EXPECT_EQ(std::filesystem::file_size(Rom(name + ".NDS")), 0x30000U) << "no permanent trim from the settings";
  EXPECT_TRUE(std::filesystem::is_empty(out)) << "no output folder from the settings";
  EXPECT_EQ(ReadText(prog + "/KELVRA2.INI"), settings) << "the batch tool never writes the settings";
  EXPECT_EQ(ReadText(prog + "/NDSRELS.INI"), kDatabase);
}

TEST_F(BatchRenameTest, QuickRenameWithoutADatabaseIsRefused) {
  test::WriteRom(Rom("game.nds"), RomOfSize());
  // The order matters: the first pass has no database at all, and the second adds one that stays
  // on disk. The ROM is written once, so the first refusal must leave it in place for the second.
  for (const bool readOnly : {false, true}) {
    if (readOnly) {
      WriteText(prog + "/NDSRELS.INI", kDatabase);
      test::MakeReadOnly(prog + "/NDSRELS.INI");  // counts as absent
    }
    const auto result = RunBatch(Args({"trim", "--quick-rename", roms}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("needs the release database " + prog + "/NDSRELS.INI"), std::string::npos) << result.err;
    EXPECT_TRUE(Exists(Rom("game.nds")));
    EXPECT_FALSE(Exists(Rom("game_trim.NDS")));
  }
}

TEST_F(BatchRenameTest, WithoutSettingsTheDefaultNameIsTheTitle) {
  WriteText(prog + "/NDSRELS.INI", kDatabase);
  test::WriteRom(Rom("game.nds"), RomOfSize());
  // --permanent trims the renamed file itself, so the log names it without _trim. With no save
  // beside the ROM there is no save line, and the trim line moves up to index 2.
  const auto result = RunBatch(Args({"trim", "--quick-rename", "--permanent", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.Lines()[1], "File successfully renamed from game.nds to " + Rom("Star Harbour Racing.NDS"));
  EXPECT_EQ(result.Lines()[2], "Trimmed Star Harbour Racing.NDS Saved : 0.13 MB");
  EXPECT_FALSE(Exists(prog + "/KELVRA2.INI")) << "nothing is created either";
}

TEST_F(BatchRenameTest, AReadOnlyOrJunkSettingsFileIsReadWithDefaults) {
  WriteText(prog + "/NDSRELS.INI", kDatabase);
  // The length is given because the text holds a zero byte, where a plain C string would end. It
  // counts 10 + 15 + 13 bytes for the three lines and 7 for the junk, 45 in all, and must follow
  // any edit of the text.
  WriteText(prog + "/KELVRA2.INI", std::string("[RENAMER]\nRelease No=yes\nSeperator=zz\n\0\xFF junk", 45));
  // Unlike a read-only database, which counts as absent, read-only settings do not stop the run.
  test::MakeReadOnly(prog + "/KELVRA2.INI");
  test::WriteRom(Rom("game.nds"), RomOfSize());
  const auto result = RunBatch(Args({"trim", "--quick-rename", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.Lines()[1], "File successfully renamed from game.nds to " + Rom("Star Harbour Racing.NDS"));
}

TEST_F(BatchRenameTest, IdentifyReportsAgainstTheDatabase) {
  WriteText(prog + "/NDSRELS.INI", kDatabase);
  test::WriteRom(Rom("game.nds"), RomOfSize());
  const auto result = RunBatch(Args({"identify", roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const Lines lines = result.Lines();
  ASSERT_EQ(lines.size(), 10U) << result.out;
  EXPECT_EQ(lines[0], "Identifying 1 files");
  EXPECT_EQ(lines[2], "  Key : SPACEGAMEAXYEA3F");
  EXPECT_EQ(lines[9],
            "  Release : number 123, name Star Harbour Racing, country EUR, languages English,French,German (3)");
  // Identify must only read: the ROM still equals a fresh build, and the count of one entry shows
  // that no file was added.
  EXPECT_EQ(test::ReadBytes(Rom("game.nds")), test::BuildRom(RomOfSize()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(roms), std::filesystem::directory_iterator()), 1);
}

TEST_F(BatchRenameTest, IdentifyWithoutADatabaseAndWithNamedFiles) {
  test::WriteRom(Rom("a.nds"), RomOfSize());
  test::WriteRom(Rom("b.nds"), RomOfSize());
  const auto result = RunBatch(Args({"identify", roms, "b.nds"}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const Lines lines = result.Lines();
  // Ten lines is also what a single file gives in the test above, so a.nds, which was not named,
  // has no report.
  ASSERT_EQ(lines.size(), 10U) << result.out;
  EXPECT_EQ(lines[1], "Identify : b.nds");
  EXPECT_EQ(lines[9], "  Release : no release database loaded");
}

TEST_F(BatchRenameTest, IdentifyTakesNoTrimFlags) {
  for (const char* flag : {"--permanent", "--quick-rename", "--output"}) {
    const auto result = RunBatch(Args({"identify", flag, roms}));
    EXPECT_EQ(result.exitCode, 2) << flag;
    EXPECT_NE(result.err.find("identify [--json] SOURCE_FOLDER"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvra
