/*
 * Checks how file names are matched against a semicolon-separated list of masks, and how a folder
 * is listed through such a mask. The mask cases call MatchesFileTypeMask directly; the listing
 * test fills a TempDir and reads it with ReadSourceFileList.
 */
#include <gtest/gtest.h>

#include "state/source_file_list.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};

class FileTypeMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FileTypeMaskTest, Matches) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MatchesFileTypeMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
}

// Case does not matter, one matching part is enough, and an empty part matches nothing. A mask has
// to fit the end of the name, so game.nds.txt fails *.nds.
INSTANTIATE_TEST_SUITE_P(Cases, FileTypeMaskTest,
                         ::testing::Values(MaskCase{"game.NDS", "*.zip;*.rar;*.7z;*.nds", true},
                                           MaskCase{"game.Zip", "*.nds;*.zip", true},
                                           // a filter row with ".NDS" unticked starts with the separator
                                           MaskCase{"game.nds", ";*.zip;*.rar;*.7z", false},
                                           MaskCase{"game.7z", ";*.zip;*.rar;*.7z", true},
                                           MaskCase{"game.nds", "", false}, MaskCase{"game.nds", ";;", false},
                                           // the output list shows every file, with or without an extension
                                           MaskCase{"README", "*.*", true}, MaskCase{"save.SAV", "*.*", true},
                                           MaskCase{"game.nds.txt", "*.nds", false}));

TEST(ReadSourceFileList, ListsEveryFileForStarDotStar) {
  test::TempDir dir;
  test::WriteText(dir / "b.SAV", "x");
  test::WriteText(dir / "a.nds", "x");
  test::WriteText(dir / "NOEXT", "x");
  test::WriteText(dir / ".hidden", "x");
  dir.Folder("folder.nds");
  // The folder and the dot file are left out. NOEXT comes last because the order ignores case; by
  // byte value its N would sort before a.
  const SourceFileList list = ReadSourceFileList(dir.Path(), "*.*");
  ASSERT_EQ(list.entries.size(), 3U);
  EXPECT_EQ(list.entries[0].name, "a.nds");
  EXPECT_EQ(list.entries[1].name, "b.SAV");
  EXPECT_EQ(list.entries[2].name, "NOEXT");
}

}  // namespace
}  // namespace kelvra
