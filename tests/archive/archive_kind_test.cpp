/*
 * Checks that a file's name alone decides its archive kind and that each kind reaches its own
 * reader. The UnpackArchive tests run once per kind and tell the readers apart by the tree they
 * leave and by how they fail. The nested tests put an archive inside the scratch folder, run
 * UnpackNestedArchive and compare both the lines it reports and what is left in the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/archive_test_util.h"
#include "archive/unpack_nested_archive.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Names = std::vector<std::string>;

TEST(ArchiveKindOf, ReadsTheLastExtensionInAnyCase) {
  // Only the text after the last dot of the last path component counts: "a.zip/game.rar" is a RAR,
  // while "a.rar/game" and a plain "zip" have no extension and so no kind.
  const std::pair<const char*, std::optional<ArchiveKind>> cases[] = {
      {"game.zip", ArchiveKind::Zip},
      {"/roms/GAME.ZIP", ArchiveKind::Zip},
      {"Game.Rar", ArchiveKind::Rar},
      {"a.zip/game.rar", ArchiveKind::Rar},
      {"game.7z", ArchiveKind::SevenZip},
      {"game.nds.7Z", ArchiveKind::SevenZip},
      {"game.nds", std::nullopt},
      {"notes.zip.txt", std::nullopt},
      {"game.7zip", std::nullopt},
      {"a.rar/game", std::nullopt},
      {"zip", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, kind] : cases) {
    EXPECT_EQ(ArchiveKindOf(path), kind) << path;
  }
}

class UnpackArchiveTest : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  // Must stay the first member: the two below are initialised from it, and members are set up in
  // the order they are declared.
  TempDir dir;
  std::string scratch = dir.Folder("TEMP");
  std::string archive = dir / (std::string("game") + ExtensionOf(GetParam()));
};

TEST_P(UnpackArchiveTest, EachKindGoesToItsOwnReader) {
  WriteArchive(GetParam(), archive,
               {FolderEntry("Game"), FileEntry("Game/rom.nds", Pattern(3000, 1)), FileEntry("readme.txt", "hi")});
  EXPECT_TRUE(UnpackArchive(GetParam(), archive, scratch));
  // The zip reader drops folders and puts rom.nds straight into the scratch folder; the other two
  // keep Game/. A kind sent to the wrong one of these readers would show here.
  if (GetParam() == ArchiveKind::Zip) {
    EXPECT_EQ(ListTree(scratch), (Names{"readme.txt", "rom.nds"}));
    EXPECT_EQ(ReadBytes(scratch + "/rom.nds"), Pattern(3000, 1));
  } else {
    EXPECT_EQ(ListTree(scratch), (Names{"Game/", "Game/rom.nds", "readme.txt"}));
    EXPECT_EQ(ReadBytes(scratch + "/Game/rom.nds"), Pattern(3000, 1));
  }
}

// A file that is no archive: zip raises, RAR and 7z add nothing and say so.
TEST_P(UnpackArchiveTest, AFileThatIsNoArchiveFailsTheWayItsReaderDoes) {
  WriteText(archive, "only text");
  // Starts true, so the false expected for RAR and 7z can only come from the call. For zip the
  // call raises and the value is not looked at.
  bool whole = true;
  const std::string error = ErrorOf([&] { whole = UnpackArchive(GetParam(), archive, scratch); });
  switch (GetParam()) {
    case ArchiveKind::Zip:
      // rfind from position 0 matches only at the very start, so this checks the prefix and leaves
      // the reader's own reason open.
      EXPECT_EQ(error.rfind("Cannot unpack " + archive + ": ", 0), 0U) << error;
      break;
    case ArchiveKind::Rar:
    case ArchiveKind::SevenZip:
      EXPECT_EQ(error, "");
      EXPECT_FALSE(whole);
      break;
  }
  EXPECT_TRUE(ListTree(scratch).empty());
}

INSTANTIATE_TEST_SUITE_P(AllKinds, UnpackArchiveTest,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip),
                         [](const auto& param) { return KindName(param.param); });

TEST(UnpackNestedArchive, TheFoundFilesExtensionDecidesItsKind) {
  struct Case {
    const char* stored;  // below the scratch folder
    ArchiveKind kind;
    Names tree;  // afterwards
  };
  // In each case the inner archive itself is gone afterwards. Its entries land at the top of the
  // scratch folder, not beside it: Disc.zip/ stays behind as an empty folder while Sub/ appears
  // next to it.
  const Case cases[] = {
      {"inner.zip", ArchiveKind::Zip, {"rom.nds"}},
      {"inner.RAR", ArchiveKind::Rar, {"Sub/", "Sub/rom.nds"}},
      {"inner.7z", ArchiveKind::SevenZip, {"Sub/", "Sub/rom.nds"}},
      // Other archive names in the path or the name do not count.
      {"Disc.zip/inner.rar", ArchiveKind::Rar, {"Disc.zip/", "Sub/", "Sub/rom.nds"}},
      {"inner.zip.7z", ArchiveKind::SevenZip, {"Sub/", "Sub/rom.nds"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string scratch = dir.Folder("TEMP");
    const std::string inner = scratch + "/" + c.stored;
    // The inner archive may lie in a folder that does not exist yet; for a folder already there
    // this call does nothing.
    std::filesystem::create_directories(std::filesystem::path(inner).parent_path());
    WriteArchive(c.kind, inner, {FileEntry("Sub/rom.nds", Pattern(2000, 2))});
    Names lines;
    UnpackNestedArchive(scratch, [&](const std::string& line) { lines.push_back(line); });
    const std::string name = std::filesystem::path(inner).filename().string();
    EXPECT_EQ(lines, Names{"Found archive " + name + " in archive, unpacking it now."}) << c.stored;
    EXPECT_EQ(ListTree(scratch), c.tree) << c.stored;
  }
}

// The inner file is removed even though nothing came out of it, and its neighbour stays. Only RAR
// and 7z are tried, because the zip reader raises on such a file instead of answering false.
TEST(UnpackNestedArchive, AnInnerFileThatIsNoArchiveOfItsKindIsReported) {
  for (const char* stored : {"inner.rar", "inner.7z"}) {
    TempDir dir;
    const std::string scratch = dir.Folder("TEMP");
    WriteText(scratch + "/" + stored, "not an archive");
    WriteText(scratch + "/readme.txt", "hi");
    Names lines;
    UnpackNestedArchive(scratch, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (Names{"Found archive " + std::string(stored) + " in archive, unpacking it now.",
                            "Not every file in " + std::string(stored) + " could be unpacked."}));
    EXPECT_EQ(ListTree(scratch), Names{"readme.txt"}) << stored;
  }
}

TEST(UnpackNestedArchive, AFileThatOnlyNamesAnArchiveExtensionStaysUnread) {
  // The last extensions are .txt and .nds, so neither file is taken for an archive: nothing is
  // reported and nothing removed.
  for (const char* stored : {"notes.zip.txt", "game.7z.nds"}) {
    TempDir dir;
    const std::string scratch = dir.Folder("TEMP");
    WriteText(scratch + "/" + stored, "not an archive");
    Names lines;
    UnpackNestedArchive(scratch, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(lines.empty()) << stored;
    EXPECT_EQ(ListTree(scratch), Names{stored}) << "the file is one of the archive's own";
  }
}

}  // namespace
}  // namespace kelvra
