/*
 * Runs the identify command over single files in a temporary folder and checks the lines it logs,
 * for good images and for files that are no ROM. A test writes its files, then the command works
 * on a list read from that folder and reports to the status log. The line indexes follow from the
 * shape of the report: one heading for the run, then nine lines for an image without a save, or a
 * name and one reason for a file that cannot be identified.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "identify/identify_rom.h"
#include "state/app_state.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kelvra {
namespace {

using test::RomOfSize;
using test::RomSpec;
using test::TempDir;
using Lines = std::vector<std::string>;

class IdentifyRomTest : public ::testing::Test {
 protected:
  // dir has to stay ahead of source, which is initialised from it. As the first member it is also
  // destroyed last, after the state and the host.
  TempDir dir;
  std::string source = dir.Folder("roms");
  AppState state;
  test::TestHost host;

  void SetUp() override {
    state.SetProgramFolder(dir.Folder("prog"));
    state.SourceFolder = source;
    state.ReleaseDatabase = ReleaseDatabase::Parse(
        "[SPACEGAMEAXYEA3F]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\nLanguages=English,French\n");
    state.ReleaseDatabaseLoaded = true;
  }

  std::string Src(const std::string& name) const { return source + "/" + name; }

  Lines Identify(const std::vector<std::string>& names) {
    state.StatusLog.ClearLog();
    state.SourceFileList = ReadSourceFileList(source);
    state.SourceFileList.SelectNames(names);
    IdentifyRom(state, host);
    return state.StatusLog.Lines();
  }
};

TEST_F(IdentifyRomTest, TellsEverythingAboutAKnownRomAndChangesNothing) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  test::WriteText(Src("Game.sav"), "save");
  // Comparing bytes alone would miss a rewrite with the same contents, so the time of the last
  // write is checked too.
  const auto before = std::filesystem::last_write_time(Src("Game.nds"));
  EXPECT_EQ(
      Identify({"Game.nds"}),
      (Lines{"Identifying 1 files", "Identify : Game.nds", "  Key : SPACEGAMEAXYEA3F",
             "  Title : SPACEGAME, game code : AXYE", "  Image : DS", "  Header checksum : valid",
             "  File size : 0.19MB (196608 bytes)",
             "  Trimmed size : 0.06MB (65536 bytes), a trim would save 0.13MB (131072 bytes)", "  Wireless block : no",
             "  Release : number 123, name Star Harbour Racing, country EUR, languages English,French (2)",
             "  Save : " + Src("Game.sav") + " (raw, 4 bytes); 4 bytes is not the size of a DS save chip"}));
  EXPECT_EQ(test::ReadBytes(Src("Game.nds")), test::BuildRom(RomOfSize()));
  EXPECT_EQ(std::filesystem::last_write_time(Src("Game.nds")), before);
  EXPECT_EQ(state.SourceFileList.SelectedCount(), 1) << "the selection stays";
}

TEST_F(IdentifyRomTest, DsiImagesWirelessBlocksAndBadChecksums) {
  RomSpec dsi = RomOfSize();
  dsi.unitCode = 0x03;
  // 0x18000 is 98304. The expected trimmed size is 136 bytes more, a surplus that the enhanced
  // image without a wireless block does not have. The saving is 196608 - 98440 = 98168 bytes.
  dsi.dsiUsedSize = 0x18000;
  dsi.validChecksum = false;
  dsi.wifiBlock = true;
  // The length 4 is needed: without it the string would end at the zero byte and the code would be
  // just AB.
  dsi.gameCode = std::string("AB\0\x01", 4);
  dsi.title = "ODD";
  test::WriteRom(Src("Dsi.nds"), dsi);
  RomSpec enhanced = RomOfSize();
  enhanced.unitCode = 0x02;
  enhanced.dsiUsedSize = 0x10000;
  enhanced.fileSize = 0x10000;
  test::WriteRom(Src("Enhanced.nds"), enhanced);

  const Lines lines = Identify({"Dsi.nds", "Enhanced.nds"});
  ASSERT_EQ(lines.size(), 19U);
  EXPECT_EQ(lines[2], "  Key : ODDAB\\x00\\x01A3F");
  EXPECT_EQ(lines[3], "  Title : ODD, game code : AB\\x00\\x01");
  EXPECT_EQ(lines[4], "  Image : DSi only");
  EXPECT_EQ(lines[5], "  Header checksum : not valid");
  EXPECT_EQ(lines[7], "  Trimmed size : 0.09MB (98440 bytes), a trim would save 0.09MB (98168 bytes)");
  EXPECT_EQ(lines[8], "  Wireless block : yes");
  EXPECT_EQ(lines[9], "  Release : not in the release database");
  EXPECT_EQ(lines[10], "Identify : Enhanced.nds");
  EXPECT_EQ(lines[13], "  Image : DSi-enhanced (plays on DS and DSi)");
  EXPECT_EQ(lines[16], "  Trimmed size : 0.06MB (65536 bytes), already trimmed");
}

TEST_F(IdentifyRomTest, FilesThatAreNoRomsGetALineEach) {
  test::WriteText(Src("Short.nds"), "tiny");
  test::WriteText(Src("Game.zip"), "PK");
  test::WriteRom(Src("Gone.nds"), RomOfSize());
  state.SourceFileList = ReadSourceFileList(source);
  // Removed after the list was read, so the file is still selected but can no longer be opened.
  // The Identify helper would read the list again and lose this case.
  std::filesystem::remove(Src("Gone.nds"));
  state.StatusLog.ClearLog();
  state.SourceFileList.SelectAll();
  IdentifyRom(state, host);
  const Lines lines = state.StatusLog.Lines();
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_EQ(lines[0], "Identifying 3 files");
  EXPECT_EQ(lines[1], "Identify : Game.zip");
  EXPECT_TRUE(lines[2].starts_with("  Cannot unpack " + Src("Game.zip") + ": ")) << lines[2];
  EXPECT_EQ(Lines(lines.begin() + 3, lines.end()),
            (Lines{"Identify : Gone.nds", "  Cannot read Gone.nds, skipped", "Identify : Short.nds",
                   "  Not a DS ROM: the file is shorter than a cartridge header (4 bytes)"}));
}

TEST_F(IdentifyRomTest, AHeaderThatPointsFarAwayIsReportedNotThrown) {
  RomSpec bad = RomOfSize();
  // Far past the end of the 196608-byte file, and too large for a signed 32-bit number as well.
  bad.iconOffset = 0x90000000U;
  test::WriteRom(Src("Bad.nds"), bad);
  const Lines lines = Identify({"Bad.nds"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[2].starts_with("  Not a DS ROM: Cannot read ")) << lines[2];
}

TEST_F(IdentifyRomTest, WithoutADatabaseItSaysSo) {
  // The parsed entries stay in place, so the flag alone decides. The release line is the last one
  // because no save lies beside the ROM.
  state.ReleaseDatabaseLoaded = false;
  test::WriteRom(Src("Game.nds"), RomOfSize());
  EXPECT_EQ(Identify({"Game.nds"}).back(), "  Release : no release database loaded");
}

TEST(PrintableText, ShowsControlBytes) {
  // The length 6 keeps the zero byte in the input. Control bytes and 0x7F turn into \x and two
  // capital hex digits, while 0xE9 passes unchanged.
  EXPECT_EQ(PrintableText(std::string("a\0b\x1F\x7F\xE9", 6)), "a\\x00b\\x1F\\x7F\xE9");
}

}  // namespace
}  // namespace kelvra
