/*
 * Runs UnpackSevenZip and PackSevenZip on real files in a temporary folder and checks both the
 * resulting tree and the error texts. Archives come from the fixture writer or from the 7z tool,
 * and packed output is read back by the tool or by the unpacker, so neither side is checked only
 * against itself. Unpacking has two ways to fail: an unreadable or damaged archive returns false,
 * while a refused entry raises an error that names it. Packing raises an error and must leave the
 * old archive byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/archive_error.h"
#include "archive/archive_test_util.h"
#include "archive/seven_zip_archive.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Names = std::vector<std::string>;

class UnpackSevenZipTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it in declaration order.
  TempDir dir;
  std::string scratch = dir.Folder("TEMP");
  std::string archive = dir / "game.7z";
};

TEST_F(UnpackSevenZipTest, StoredFoldersAreKeptBelowTheTarget) {
  // "Game/Disc/" has no entry of its own, so the unpacker has to create it from the file's path.
  WriteSevenZip(archive, {FolderEntry("Game"), FileEntry("Game/Disc/rom.nds", Pattern(4000, 1)),
                          FileEntry("readme.txt", "hello"), FileEntry("Pokémon.txt", "names")});
  EXPECT_TRUE(UnpackSevenZip(archive, scratch));
  EXPECT_EQ(ListTree(scratch), (Names{"Game/", "Game/Disc/", "Game/Disc/rom.nds", "Pokémon.txt", "readme.txt"}));
  EXPECT_EQ(ReadBytes(scratch + "/Game/Disc/rom.nds"), Pattern(4000, 1));
}

TEST_F(UnpackSevenZipTest, ReadsSolidArchivesThe7zToolWrites) {
  const std::string source = dir.Folder("src");
  std::filesystem::create_directories(source + "/Game");
  WriteBytes(source + "/Game/rom.nds", BuildRom({}));
  WriteBytes(source + "/other.bin", Pattern(70000, 2));
  // Solid mode puts both files into one compressed stream, so the second can only be reached by
  // decoding past the first.
  ASSERT_EQ(Run7z({"a", "-t7z", "-ms=on", "-mx5", archive, source + "/Game", source + "/other.bin"}), 0);
  EXPECT_TRUE(UnpackSevenZip(archive, scratch));
  EXPECT_EQ(ListTree(scratch), (Names{"Game/", "Game/rom.nds", "other.bin"}));
  EXPECT_EQ(ReadBytes(scratch + "/Game/rom.nds"), BuildRom({}));
  EXPECT_EQ(ReadBytes(scratch + "/other.bin"), Pattern(70000, 2));
}

TEST_F(UnpackSevenZipTest, AnArchiveThatCannotBeReadAddsNothingAndRaisesNothing) {
  WriteText(dir / "notes.7z", "only text");
  EXPECT_FALSE(UnpackSevenZip(dir / "notes.7z", scratch));
  // A missing file is treated like an unreadable one: false, with no error raised.
  EXPECT_FALSE(UnpackSevenZip(dir / "missing.7z", scratch));
  EXPECT_TRUE(ListTree(scratch).empty());
}

TEST_F(UnpackSevenZipTest, ADamagedEntryIsNotKept) {
  const std::string source = dir.Folder("src");
  WriteBytes(source + "/a.bin", Pattern(50000, 3));
  WriteBytes(source + "/rom.nds", Pattern(50000, 4));
  ASSERT_EQ(Run7z({"a", "-t7z", "-ms=off", "-mx0", archive, source + "/a.bin", source + "/rom.nds"}), 0);
  auto bytes = ReadBytes(archive);
  // Stored, not solid: the second file's bytes follow the first's after the 32-byte start header.
  bytes[32 + 50000 + 1000] ^= 0xFF;
  WriteBytes(archive, bytes);
  EXPECT_FALSE(UnpackSevenZip(archive, scratch));
  // The first file was complete before the damage was met, so it stays even though the call
  // returns false.
  EXPECT_EQ(ListTree(scratch), (Names{"a.bin"}));
}

TEST_F(UnpackSevenZipTest, UnsafeEntriesEndTheRunAndChangeNothingOutside) {
  struct Case {
    FixtureEntry entry;
    const char* problem;
  };
  const Case cases[] = {
      {FileEntry("../evil.nds", "x"), "leads outside the scratch folder"},
      {FileEntry("Game/../../evil.nds", "x"), "leads outside the scratch folder"},
      {FileEntry("/tmp/evil.nds", "x"), "has an absolute path"},
      {LinkEntry("rom.nds", "/etc/passwd"), "is a link; links are not unpacked"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, because the exact listing below would also show leftovers
    // from an earlier case.
    TempDir fresh;
    const std::string target = fresh.Folder("TEMP");
    const std::string path = fresh / "game.7z";
    WriteSevenZip(path, {c.entry});
    EXPECT_EQ(ErrorOf([&] { UnpackSevenZip(path, target); }),
              "Cannot unpack " + path + ": entry \"" + c.entry.name + "\" " + c.problem);
    // The parent folder is listed, not just the target: "../evil.nds" would land beside "TEMP/"
    // and show up here.
    EXPECT_EQ(ListTree(fresh.Path()), (Names{"TEMP/", "game.7z"})) << c.entry.name;
  }
}

TEST_F(UnpackSevenZipTest, NeverWritesThroughALinkInTheTarget) {
  const std::string outside = dir.Folder("outside");
  // The entry's path is harmless by itself; it is the link already in the target that would carry
  // the write outside.
  std::filesystem::create_directory_symlink(outside, scratch + "/Game");
  WriteSevenZip(archive, {FileEntry("Game/rom.nds", "x")});
  EXPECT_EQ(ErrorOf([&] { UnpackSevenZip(archive, scratch); }),
            "Cannot unpack " + archive + ": entry \"Game/rom.nds\" would be written through a link");
  EXPECT_TRUE(ListTree(outside).empty());
}

class PackSevenZipTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string archive = dir / "out.7z";
};

TEST_F(PackSevenZipTest, WritesOneFileWithLzmaThatThe7zToolReads) {
  // The file sits in a subfolder so that the listing can prove the folder is not stored: "Path =
  // TEMP/Game.nds" would not match.
  const std::string rom = dir.Folder("TEMP") + "/Game.nds";
  WriteBytes(rom, BuildRom({}));
  PackSevenZip(archive, rom);
  std::string listing;
  ASSERT_EQ(Run7z({"l", "-slt", "-ba", archive}, &listing), 0);
  EXPECT_NE(listing.find("Path = Game.nds\n"), std::string::npos) << listing;
  // The colon matters: it keeps "LZMA2:" from matching.
  EXPECT_NE(listing.find("Method = LZMA:"), std::string::npos) << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n') > 0, true);
  TempDir out;
  ASSERT_EQ(Run7z({"x", "-y", "-o" + out.Path(), archive}), 0);
  EXPECT_EQ(ListTree(out.Path()), (Names{"Game.nds"}));
  EXPECT_EQ(ReadBytes(out / "Game.nds"), BuildRom({}));
}

TEST_F(PackSevenZipTest, ReplacesAnExistingArchiveOnlyWhenComplete) {
  // Two old entries, neither of which may survive: packing replaces the archive as a whole, unlike
  // PackZip, which adds to one.
  WriteSevenZip(archive, {FileEntry("old.nds", "old"), FileEntry("other.txt", "other")});
  const std::string rom = dir / "new.nds";
  WriteText(rom, "new");
  PackSevenZip(archive, rom);
  ASSERT_TRUE(UnpackSevenZip(archive, dir.Folder("check")));
  EXPECT_EQ(ListTree(dir / "check"), (Names{"new.nds"}));

  const auto before = ReadBytes(archive);
  const std::string error = ErrorOf([&] { PackSevenZip(archive, dir / "missing.nds"); });
  // The slash binds tighter than the plus, so the path is joined first. Finding the text at
  // position 0 means the message starts with it; the system's reason may follow.
  EXPECT_EQ(error.rfind("Cannot pack " + archive + ": cannot read " + dir / "missing.nds", 0), 0U) << error;
  EXPECT_EQ(ReadBytes(archive), before);
  MakeReadOnly(archive);
  EXPECT_EQ(ErrorOf([&] { PackSevenZip(archive, rom); }),
            "Cannot pack " + archive + ": the archive is read-only, in use or not a file");
  EXPECT_EQ(ReadBytes(archive), before);
  // Also proves that neither failed attempt left a temporary file beside the archive.
  EXPECT_EQ(ListTree(dir.Path()), (Names{"check/", "check/new.nds", "new.nds", "out.7z"}));
}

}  // namespace
}  // namespace kelvra
