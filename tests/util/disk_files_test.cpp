/*
 * Exercises the helpers that test, rename, delete and copy files, each test in a fresh temporary
 * folder. They differ in how they report trouble: renaming returns false, deleting stays silent,
 * and copying throws IoError. What the tests hold them to in common is that a refused operation
 * leaves the existing files and their contents as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::Exists;
using test::ReadText;
using test::TempDir;
using test::WriteText;

TEST(DiskFileExists, OnlyFilesThatOpenForReadingAndWriting) {
  TempDir dir;
  WriteText(dir / "rw", "data");
  WriteText(dir / "ro", "data");
  test::MakeReadOnly(dir / "ro");
  dir.Folder("folder");
  // The link points to a file that passes the check, so the false result below comes from its
  // being a link.
  std::filesystem::create_symlink(dir / "rw", dir / "link");

  EXPECT_TRUE(DiskFileExists(dir / "rw"));
  // The check involves opening for writing, which must not truncate the file or change it.
  EXPECT_EQ(ReadText(dir / "rw"), "data");
  EXPECT_FALSE(DiskFileExists(dir / "ro"));
  EXPECT_FALSE(DiskFileExists(dir / "missing"));
  EXPECT_FALSE(DiskFileExists(dir / "folder"));
  EXPECT_FALSE(DiskFileExists(dir / "link"));
}

TEST(RenameDiskFile, NeverReplacesAndLeavesReadOnlyFilesAlone) {
  TempDir dir;
  WriteText(dir / "a", "A");
  WriteText(dir / "b", "B");
  EXPECT_FALSE(RenameDiskFile(dir / "a", dir / "b"));
  EXPECT_EQ(ReadText(dir / "a"), "A");
  EXPECT_EQ(ReadText(dir / "b"), "B");

  EXPECT_FALSE(RenameDiskFile(dir / "a", dir / "nofolder/c"));
  EXPECT_TRUE(RenameDiskFile(dir / "a", dir / "c"));
  EXPECT_FALSE(Exists(dir / "a"));
  EXPECT_EQ(ReadText(dir / "c"), "A");

  // A name holding a zero byte is refused rather than cut short at it.
  EXPECT_FALSE(RenameDiskFile(dir / "c", dir / std::string("e\0f", 3)));
  EXPECT_FALSE(Exists(dir / "e"));

  test::MakeReadOnly(dir / "b");
  EXPECT_FALSE(RenameDiskFile(dir / "b", dir / "d"));
  EXPECT_TRUE(Exists(dir / "b"));
}

TEST(DeleteDiskFile, SilentAndSparesReadOnlyFiles) {
  TempDir dir;
  WriteText(dir / "a", "A");
  WriteText(dir / "ro", "R");
  test::MakeReadOnly(dir / "ro");
  DeleteDiskFile(dir / "a");
  DeleteDiskFile(dir / "ro");
  DeleteDiskFile(dir / "missing");
  EXPECT_FALSE(Exists(dir / "a"));
  EXPECT_TRUE(Exists(dir / "ro"));
}

TEST(CopyDiskFile, ReplacesATargetOnlyWhenComplete) {
  TempDir dir;
  WriteText(dir / "src", "new content");
  WriteText(dir / "dst", "old");
  CopyDiskFile(dir / "src", dir / "dst");
  EXPECT_EQ(ReadText(dir / "dst"), "new content");
  EXPECT_EQ(ReadText(dir / "src"), "new content");

  CopyDiskFilePrefix(dir / "src", dir / "prefix", 3);
  EXPECT_EQ(ReadText(dir / "prefix"), "new");

  // Only the two files remain: no temporary copy was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

TEST(CopyDiskFile, FailuresRaiseAndLeaveEveryFileAsItWas) {
  TempDir dir;
  WriteText(dir / "src", "content");
  WriteText(dir / "ro", "keep");
  test::MakeReadOnly(dir / "ro");

  EXPECT_THROW(CopyDiskFile(dir / "missing", dir / "x"), IoError);
  EXPECT_FALSE(Exists(dir / "x"));
  EXPECT_THROW(CopyDiskFile(dir / "src", dir / "nofolder/x"), IoError);
  EXPECT_THROW(CopyDiskFile(dir / "src", dir / "ro"), IoError);
  EXPECT_EQ(ReadText(dir / "ro"), "keep");
  // Source and target are the same file here; opening it as a target with truncation would destroy
  // the content before it was read.
  EXPECT_THROW(CopyDiskFile(dir / "src", dir / "src"), IoError);
  EXPECT_EQ(ReadText(dir / "src"), "content");
}

TEST(FsRules, SaveFilesAreFoundWithoutRegardToCase) {
  TempDir dir;
  WriteText(dir / "Game.sav", "S");
  EXPECT_EQ(ResolveIgnoringCase(dir / "Game.SAV"), dir / "Game.sav");
  // With no match in any case, the path comes back as given, so the caller gets a usable name for
  // a file yet to be made.
  EXPECT_EQ(ResolveIgnoringCase(dir / "Other.SAV"), dir / "Other.SAV");
  // Now both spellings exist, and the exact one has to win over the other.
  WriteText(dir / "Game.SAV", "exact");
  EXPECT_EQ(ResolveIgnoringCase(dir / "Game.SAV"), dir / "Game.SAV");
}

TEST(FsRules, SameFileSystemComparesDevicesNotNames) {
  TempDir dir;
  // Neither path exists, so the answer has to come from the folder that does.
  EXPECT_TRUE(SameFileSystem(dir / "a", dir / "b/c/d"));
  EXPECT_FALSE(SameFileSystem(dir.Path(), "/proc"));
}

}  // namespace
}  // namespace kelvra
