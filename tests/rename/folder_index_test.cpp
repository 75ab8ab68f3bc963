/*
 * Checks the index that tells a rename run which file names a folder holds, using real files in a
 * temporary folder. The index lists a folder once, when it is first asked about a path there, and
 * answers from that list afterwards. A name the run creates itself therefore has to be passed to
 * Added.
 */
#include <gtest/gtest.h>

#include <string>

#include "rename/folder_index.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::WriteText;

TEST(FolderIndex, KnowsTheNamesAsListedAndAsTheRunReportsThem) {
  test::TempDir dir;
  WriteText(dir / "Game.nds", "rom");
  WriteText(dir / "game.sav", "save");
  FolderIndex index;
  EXPECT_TRUE(index.MayHold(dir / "Game.nds"));
  EXPECT_FALSE(index.MayHold(dir / "GAME.NDS")) << "this file system tells letter case apart";
  EXPECT_FALSE(index.MayHold(dir / "Other.nds"));
  EXPECT_EQ(index.FindIgnoringCase(dir / "Game.SAV"), dir / "game.sav");
  EXPECT_EQ(index.FindIgnoringCase(dir / "game.sav"), dir / "game.sav");
  EXPECT_EQ(index.FindIgnoringCase(dir / "Other.SAV"), std::nullopt);

  // No such file is ever written, so only this call can make the next lookup true.
  index.Added(dir / "Star.NDS");
  EXPECT_TRUE(index.MayHold(dir / "Star.NDS"));
  // Listed once: a file made behind the run's back is not seen.
  WriteText(dir / "Late.nds", "made elsewhere");
  EXPECT_FALSE(index.MayHold(dir / "Late.nds"));
}

TEST(FolderIndex, PrefersTheExactNameAmongCaseVariants) {
  test::TempDir dir;
  WriteText(dir / "a.SAV", "1");
  WriteText(dir / "a.sav", "2");
  FolderIndex index;
  EXPECT_EQ(index.FindIgnoringCase(dir / "a.SAV"), dir / "a.SAV");
  EXPECT_EQ(index.FindIgnoringCase(dir / "a.sav"), dir / "a.sav");
  const auto other = index.FindIgnoringCase(dir / "A.Sav");
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE(*other == dir / "a.SAV" || *other == dir / "a.sav");
}

}  // namespace
}  // namespace kelvra
