/*
 * Checks with literal paths how a path is split into folder, name and extension and joined again.
 */
#include <gtest/gtest.h>

#include "util/path_names.h"

namespace kelvra {
namespace {

TEST(PathNames, DerivedNames) {
  EXPECT_EQ(FileNameOf("/roms/Game.nds"), "Game.nds");
  EXPECT_EQ(BaseNameOf("/roms/Game.nds.zip"), "Game.nds");
  EXPECT_EQ(BaseNameOf("/roms/noext"), "noext");
  EXPECT_EQ(ExtensionOf("/roms/Game.nds.zip"), ".zip");
  // The dot is in the folder's name, so only dots after the last separator may start an extension.
  EXPECT_EQ(ExtensionOf("/ro.ms/noext"), "");
  EXPECT_EQ(WithExtension("/roms/Game.nds", "_trim.NDS"), "/roms/Game_trim.NDS");
  EXPECT_EQ(WithExtension("/ro.ms/noext", ".SAV"), "/ro.ms/noext.SAV");
  EXPECT_EQ(FolderOf("/roms/Game.nds"), "/roms");
}

TEST(PathNames, JoiningNeverDoublesASeparator) {
  EXPECT_EQ(JoinPath("/roms", "a.nds"), "/roms/a.nds");
  EXPECT_EQ(JoinPath("/roms/", "a.nds"), "/roms/a.nds");
  EXPECT_EQ(JoinPath("/", "a.nds"), "/a.nds");
  EXPECT_EQ(WithTrailingSeparator("/prog"), "/prog/");
  // A run of trailing separators shrinks to one.
  EXPECT_EQ(WithTrailingSeparator("/prog//"), "/prog/");
  EXPECT_EQ(WithoutTrailingSeparator("/prog/"), "/prog");
  // The root keeps its separator, as nothing would be left without it.
  EXPECT_EQ(WithoutTrailingSeparator("/"), "/");
}

}  // namespace
}  // namespace kelvra
