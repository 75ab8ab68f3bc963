/*
 * Runs the identify command over archives and compares the status log it leaves, line by line. The
 * fixture supplies a source folder and a loaded release database with one known game; a test
 * writes its archives there, and Identify then lists the folder, selects names and runs the
 * command. The parameterised tests repeat the same contents as zip, rar and 7z, and the last test
 * uses the rar builder for an archive with a damaged entry.
 */
#include <gtest/gtest.h>

#include "identify/identify_rom.h"
#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/trim_fixture.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;

class IdentifyArchiveTest : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  void SetUp() override {
    // The section name has to equal the key the command reports: title SPACEGAME, game code AXYE,
    // then A3F. Otherwise the release line could not show number 123.
    f.state.ReleaseDatabase = ReleaseDatabase::Parse(
        "[SPACEGAMEAXYEA3F]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\nLanguages=English,French\n");
    f.state.ReleaseDatabaseLoaded = true;
  }
  std::string Name(const std::string& base) const { return base + ExtensionOf(GetParam()); }
  Lines Identify(const std::vector<std::string>& names) {
    f.state.StatusLog.ClearLog();
    f.state.SourceFileList = ReadSourceFileList(f.source);
    f.state.SourceFileList.SelectNames(names);
    IdentifyRom(f.state, f.host);
    return f.state.StatusLog.Lines();
  }
  TrimFixture f;
};

TEST_P(IdentifyArchiveTest, ReportsTheRomInsideAndChangesNothing) {
  WriteArchive(
      GetParam(), f.source + "/" + Name("game"),
      {FolderEntry("Game"), FileEntry("Game/Rom.nds", BuildRom(RomOfSize())), FileEntry("Game/readme.txt", "hi")});
  const auto before = ReadBytes(f.source + "/" + Name("game"));
  // A zip is reported with the bare file name, the other two kinds with the folder inside the
  // archive as well.
  const std::string inside = GetParam() == ArchiveKind::Zip ? "Rom.nds" : "Game/Rom.nds";
  EXPECT_EQ(
      Identify({Name("game")}),
      (Lines{"Identifying 1 files", "Identify : " + Name("game") + " (" + inside + ")", "  Key : SPACEGAMEAXYEA3F",
             "  Title : SPACEGAME, game code : AXYE", "  Image : DS", "  Header checksum : valid",
             "  File size : 0.19MB (196608 bytes)",
             "  Trimmed size : 0.06MB (65536 bytes), a trim would save 0.13MB (131072 bytes)", "  Wireless block : no",
             "  Release : number 123, name Star Harbour Racing, country EUR, languages English,French (2)"}));
  EXPECT_EQ(ReadBytes(f.source + "/" + Name("game")), before);
  EXPECT_EQ(ListTree(f.source), (Lines{Name("game")}));
  EXPECT_TRUE(ListTree(f.state.TempFolder).empty());
  EXPECT_TRUE(f.state.SourceFileList.entries[0].selected);
}

TEST_P(IdentifyArchiveTest, FindsTheRomOfANestedArchiveAndSaysWhenThereIsNone) {
  const std::string inner = f.dir / "inner.zip";
  WriteZip(inner, {FileEntry("rom.nds", BuildRom(RomOfSize()))});
  WriteArchive(GetParam(), f.source + "/" + Name("nested"), {FileEntry("inner.zip", ReadBytes(inner))});
  WriteArchive(GetParam(), f.source + "/" + Name("empty"), {FileEntry("readme.txt", "hi")});
  const Lines lines = Identify({Name("nested"), Name("empty")});
  ASSERT_GE(lines.size(), 6U);
  EXPECT_EQ(lines[1], "Identify : " + Name("empty"));
  EXPECT_EQ(lines[2], "  No NDS file found in archive");
  EXPECT_EQ(lines[3], "Found archive inner.zip in archive, unpacking it now.");
  EXPECT_EQ(lines[4], "Identify : " + Name("nested") + " (rom.nds)");
  EXPECT_EQ(lines[5], "  Key : SPACEGAMEAXYEA3F");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, IdentifyArchiveTest,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip),
                         [](const auto& param) { return KindName(param.param); });

TEST(IdentifyArchive, AnArchiveThatCannotBeUnpackedGetsALineAndTheRunGoesOn) {
  TrimFixture f;
  RarSpec spec;
  RarEntry bad;
  bad.name = "rom.nds";
  bad.data = BuildRom(RomOfSize());
  // The failure comes while the entry is unpacked, not from a missing file. a.rar is handled ahead
  // of b.nds, so the line for b.nds shows that the run went on.
  bad.badCrc = true;
  spec.entries = {bad};
  WriteBytes(f.source + "/a.rar", BuildRar(RarVersion::Rar5, spec));
  WriteRom(f.source + "/b.nds", RomOfSize());
  f.state.SourceFileList = ReadSourceFileList(f.source);
  f.state.SourceFileList.SelectAll();
  IdentifyRom(f.state, f.host);
  const Lines lines = f.state.StatusLog.Lines();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines[1], "Identify : a.rar");
  EXPECT_EQ(lines[2], "  Cannot unpack " + f.source + "/a.rar: entry \"rom.nds\" cannot be unpacked: CRC error");
  EXPECT_EQ(lines[3], "Identify : b.nds");
  EXPECT_TRUE(ListTree(f.state.TempFolder).empty());
}

}  // namespace
}  // namespace kelvra
