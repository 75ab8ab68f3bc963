// The scratch folder's marker is part of the folder for its whole life: emptying never removes
// it, so a clear cut short at any point leaves a folder that is still Kelvra's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::TempDir;
using test::WriteText;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// What a run leaves in TEMP: files, a read-only one, a folder, a link out of it.
void FillLikeARun(const std::string& temp, const std::string& outside) {
  fs::create_directories(temp + "/sub/deeper");
  WriteText(temp + "/rom.nds", "rom");
  WriteText(temp + "/sub/deeper/readme.txt", "text");
  WriteText(temp + "/sub/ro.sav", "save");
  test::MakeReadOnly(temp + "/sub/ro.sav");
  fs::create_symlink(outside + "/keep.txt", temp + "/link");
}

TEST(ClearScratchFolder, EmptiesTheFolderAndNeverRemovesItsMarker) {
  TempDir dir;
  const std::string temp = dir / "TEMP";
  const std::string outside = dir.Folder("outside");
  WriteText(outside + "/keep.txt", "keep");
  MakeScratchFolder(temp);
  const std::string marker = temp + "/" + kScratchMarkerName;
  // A second name for the marker: the same file after each clear, never a new one in its place.
  fs::create_hard_link(marker, dir / "marker-seen");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FillLikeARun(temp, outside);
    ClearScratchFolder(temp);
    EXPECT_EQ(InodeOf(marker), InodeOf(dir / "marker-seen"));
    EXPECT_EQ(fs::hard_link_count(marker), 2U);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{kScratchMarkerName});
    EXPECT_EQ(test::ReadText(outside + "/keep.txt"), "keep");
  }
}

// A clear cut short (a crash between two deletions) leaves the marker and some of the run's
// files: the folder is still ours, and the next clear and the next checks go through.
TEST(ClearScratchFolder, AClearCutShortLeavesAFolderTheNextRunEmpties) {
  TempDir dir;
  const std::string temp = dir / "TEMP";
  const std::string outside = dir.Folder("outside");
  WriteText(outside + "/keep.txt", "keep");
  MakeScratchFolder(temp);
  FillLikeARun(temp, outside);
  EXPECT_NO_THROW(CheckScratchFolder(temp));
  EXPECT_NO_THROW(MakeScratchFolder(temp));
  ClearScratchFolder(temp);
  EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1);
}

// Whatever is not ours stays untouched: the check comes before any deletion.
TEST(ClearScratchFolder, RefusesALinkOrAnUnmarkedFolderThatHoldsFiles) {
  struct Case {
    const char* label;
    bool link;
    const char* error;
  };
  for (const Case c :
       {Case{"link", true, "is a link"}, Case{"foreign", false, "holds files Kelvra did not put there"}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string temp = dir / "TEMP";
    const std::string users = dir.Folder("users");
    WriteText(users + "/photo.jpg", "precious");
    if (c.link) {
      MakeScratchFolder(users + "/marked");  // even a marked folder behind a link is refused
      fs::create_directory_symlink(users, temp);
    } else {
      fs::create_directory(temp);
      WriteText(temp + "/photo.jpg", "precious");
    }
    try {
      ClearScratchFolder(temp);
      ADD_FAILURE() << "not refused";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadText(users + "/photo.jpg"), "precious");
    if (!c.link) {
      EXPECT_EQ(test::ReadText(temp + "/photo.jpg"), "precious");
      EXPECT_FALSE(Exists(temp + "/" + kScratchMarkerName));
    } else {
      EXPECT_TRUE(Exists(users + "/marked/" + kScratchMarkerName));
    }
  }
}

}  // namespace
}  // namespace kelvra
