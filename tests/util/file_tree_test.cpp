/*
 * Exercises the search for a file by mask and the emptying of a folder, on small trees built anew
 * for each test. Both work from a modelled current folder that the caller can pass in: the search
 * reads it and leaves it, while clearing an existing folder moves it. Links are the shared
 * concern, as neither may reach through one to what lies outside the tree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/file_tree.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::Exists;
using test::TempDir;
using test::WriteText;

TEST(FindFileInTree, MasksMatchCaseSensitiveTails) {
  TempDir dir;
  const std::string t = dir.Folder("T");
  WriteText(t + "/Game.NDS", "");
  EXPECT_EQ(FindFileInTree("*.nds", t, SearchDepth::WithSubfolders), kNotFound);
  EXPECT_EQ(FindFileInTree("*.NDS", t, SearchDepth::WithSubfolders), t + "/Game.NDS");
  // A bare star leaves no text to look for and finds nothing, unlike "*.*", which needs a dot in
  // the name.
  EXPECT_EQ(FindFileInTree("*", t, SearchDepth::WithSubfolders), kNotFound);
  EXPECT_EQ(FindFileInTree("*.*", t, SearchDepth::WithSubfolders), t + "/Game.NDS");
  // What stands before the star is ignored: the name does not begin with "ab", yet "NDS" is
  // enough.
  EXPECT_EQ(FindFileInTree("ab*NDS", t, SearchDepth::WithSubfolders), t + "/Game.NDS");
  // An exact name yields the folder that holds it.
  EXPECT_EQ(FindFileInTree("Game.NDS", t, SearchDepth::WithSubfolders), t);
  EXPECT_EQ(FindFileInTree("game.nds", t, SearchDepth::WithSubfolders), kNotFound);

  WriteText(t + "/x.nds.bak", "");
  // The text after the star need not end the name, as ".bak" follows it here. Game.NDS is still in
  // the folder but differs in case.
  EXPECT_EQ(FindFileInTree("*.nds", t, SearchDepth::WithSubfolders), t + "/x.nds.bak");
}

TEST(FindFileInTree, DescendsAndBuildsThePathFromTheFolderArgument) {
  TempDir dir;
  const std::string t = dir.Folder("T");
  dir.Folder("T/sub/deeper");
  WriteText(t + "/sub/deeper/x.nds", "");
  EXPECT_EQ(FindFileInTree("*.nds", t, SearchDepth::WithSubfolders), t + "/sub/deeper/x.nds");
  // A slash at the end of the argument does not become a double one in the result.
  EXPECT_EQ(FindFileInTree("*.nds", t + "/", SearchDepth::WithSubfolders), t + "/sub/deeper/x.nds");
  EXPECT_EQ(FindFileInTree("*.nds", t, SearchDepth::FolderOnly), kNotFound);
  // Without descending, a folder is matched like a file.
  EXPECT_EQ(FindFileInTree("*ub", t, SearchDepth::FolderOnly), t + "/sub");
  EXPECT_EQ(FindFileInTree("*.nds", dir / "missing", SearchDepth::WithSubfolders), kNotFound);
}

TEST(FindFileInTree, RelativeFoldersComeFromTheModelledCurrentFolderWhichStays) {
  TempDir dir;
  dir.Folder("T/sub");
  WriteText(dir / "T/sub/x.nds", "");
  CurrentFolder current(dir.Path());
  // A relative argument gives a relative result: "T" goes in and "T/sub/x.nds" comes out, without
  // the current folder in front.
  EXPECT_EQ(FindFileInTree("*.nds", "T", SearchDepth::WithSubfolders, current), "T/sub/x.nds");
  EXPECT_EQ(current.Path(), dir.Path());
}

TEST(FindFileInTree, NeverFollowsALinkOutOfTheTree) {
  TempDir dir;
  const std::string t = dir.Folder("T");
  const std::string outside = dir.Folder("outside");
  WriteText(outside + "/secret.nds", "");
  std::filesystem::create_directory_symlink(outside, t + "/link");
  // Both kinds are laid out: a folder link the search could descend into, and a file link whose
  // own name fits the mask.
  std::filesystem::create_symlink(outside + "/secret.nds", t + "/linked.nds");
  EXPECT_EQ(FindFileInTree("*.nds", t, SearchDepth::WithSubfolders), kNotFound);
}

TEST(ClearFolder, EmptiesNestedAndReadOnlyEntriesAndKeepsTheFolder) {
  TempDir dir;
  const std::string t = dir.Folder("T");
  dir.Folder("T/a/b");
  WriteText(t + "/top.nds", "1");
  WriteText(t + "/a/b/deep.nds", "2");
  WriteText(t + "/a/ro.sav", "3");
  test::MakeReadOnly(t + "/a/ro.sav");
  // Comes after deep.nds is written, as a read-only folder takes no new entries. It also bars an
  // ordinary user from removing them, so clearing has to deal with the folder's mode first.
  test::MakeReadOnly(t + "/a/b");

  CurrentFolder current("/");
  ClearFolder(t + "/", current);
  EXPECT_TRUE(Exists(t));
  EXPECT_TRUE(std::filesystem::is_empty(t));
  // It began at "/" and now names the parent of the cleared folder, even though the argument ended
  // in a slash.
  EXPECT_EQ(current.Path(), dir.Path());
}

TEST(ClearFolder, RemovesLinksWithoutTouchingWhatTheyPointAt) {
  TempDir dir;
  const std::string t = dir.Folder("T");
  const std::string outside = dir.Folder("outside");
  WriteText(outside + "/keep.nds", "keep");
  std::filesystem::create_directory_symlink(outside, t + "/dirlink");
  std::filesystem::create_symlink(outside + "/keep.nds", t + "/filelink");
  ClearFolder(t);
  EXPECT_TRUE(std::filesystem::is_empty(t));
  // The links are gone, while the file behind both of them keeps its text.
  EXPECT_EQ(test::ReadText(outside + "/keep.nds"), "keep");
}

TEST(ClearFolder, MissingFolderChangesNothing) {
  TempDir dir;
  CurrentFolder current(dir.Path());
  ClearFolder(dir / "missing", current);
  EXPECT_EQ(current.Path(), dir.Path());
}

}  // namespace
}  // namespace kelvra
