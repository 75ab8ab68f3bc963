/*
 * Runs ProgramStartup through its steps under two sets of rules: one logs and can go on without a
 * scratch folder, the other is silent and requires the folder. The tests set the program folder
 * first, because the paths in AppState that the fixtures use depend on it. Results are read back
 * from that shared AppState, through its log, paths and database, and from the files left on disk.
 */
#include "state/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/scratch_folder.h"
#include "util/scratch_lock.h"

namespace kelvra {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

constexpr StartupRules kWindow{.logSteps = true, .scratchFolderRequired = false};
constexpr StartupRules kBatch{.logSteps = false, .scratchFolderRequired = true};

enum class Scratch { Missing, Blocked, Present };  // Blocked: a file where the folder belongs

struct ScratchCase {
  const char* name;
  StartupRules rules;
  Scratch scratch;
  // The complete log expected after the step; an empty list means that nothing may be logged.
  Lines lines;
  bool raises;
  bool folderAfter;
};

class StartupScratchFolder : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(StartupScratchFolder, IsMadeWhenMissing) {
  const ScratchCase& c = GetParam();
  TempDir dir;
  AppState state;
  ProgramStartup startup(state, c.rules);
  startup.SetProgramFolder(dir.Path());
  EXPECT_EQ(state.TempFolder, dir / "TEMP");
  // The obstacle is put at TempFolder, so it can be made only after SetProgramFolder has filled
  // that path. Missing needs no preparation.
  if (c.scratch == Scratch::Blocked) {
    test::WriteText(state.TempFolder, "not a folder");
  } else if (c.scratch == Scratch::Present) {
    dir.Folder("TEMP");
  }
  bool raised = false;
  try {
    startup.MakeScratchFolder();
  } catch (const IoError& e) {
    raised = true;
    // A search with rfind from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text; whatever follows is not checked.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create folder " + state.TempFolder, 0), 0U) << e.what();
  }
  EXPECT_EQ(raised, c.raises);
  EXPECT_EQ(state.StatusLog.Lines(), c.lines);
  EXPECT_EQ(FolderCanBeOpened(state.TempFolder), c.folderAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StartupScratchFolder,
    ::testing::Values(ScratchCase{"WindowMissing", kWindow, Scratch::Missing, {"Created temp folder"}, false, true},
                      ScratchCase{"WindowBlocked", kWindow, Scratch::Blocked, {"Created temp folder"}, false, false},
                      ScratchCase{"WindowPresent", kWindow, Scratch::Present, {}, false, true},
                      ScratchCase{"BatchMissing", kBatch, Scratch::Missing, {}, false, true},
                      ScratchCase{"BatchBlocked", kBatch, Scratch::Blocked, {}, true, false},
                      ScratchCase{"BatchPresent", kBatch, Scratch::Present, {}, false, true}),
    [](const ::testing::TestParamInfo<ScratchCase>& param) { return std::string(param.param.name); });

// Start-up empties only a scratch folder of its own: one that holds someone else's files, or
// that is a link, stays as it is and start-up says why.
TEST(ProgramStartup, LeavesAScratchFolderThatIsNotItsOwnAndSaysSo) {
  for (const bool link : {false, true}) {
    TempDir dir;
    AppState state;
    ProgramStartup startup(state, kWindow);
    startup.SetProgramFolder(dir.Path());
    const std::string users = dir.Folder("users");
    test::WriteText(users + "/photo.jpg", "precious");
    // With the link, TEMP/photo.jpg and users/photo.jpg are the same file, so emptying through the
    // link would delete the user's photo. Without it they are two files, and TEMP is a plain
    // folder holding a foreign file.
    if (link) {
      std::filesystem::create_directory_symlink(users, state.TempFolder);
    } else {
      dir.Folder("TEMP");
      test::WriteText(dir / "TEMP/photo.jpg", "precious");
    }
    startup.MakeScratchFolder();
    startup.EmptyScratchFolder();
    // TEMP already exists, so no line about creating it is due and the refusal must be the only
    // one.
    ASSERT_EQ(state.StatusLog.Lines().size(), 1U);
    EXPECT_EQ(state.StatusLog.Lines()[0].rfind("The temp folder " + state.TempFolder, 0), 0U);
    EXPECT_EQ(test::ReadText(users + "/photo.jpg"), "precious");
    EXPECT_EQ(test::ReadText(dir / "TEMP/photo.jpg"), "precious");
  }
}

// Only the window says that it found the database; both load it.
TEST(ProgramStartup, LoadsTheReleaseDatabaseAndSaysSoWhenLogging) {
  for (const bool logSteps : {true, false}) {
    TempDir dir;
    AppState state;
    ProgramStartup startup(state, {.logSteps = logSteps, .scratchFolderRequired = !logSteps});
    startup.SetProgramFolder(dir.Path());
    test::WriteText(state.ReleaseDatabaseFilePath(), "[KEY]\r\nName=Game\r\n");
    EXPECT_TRUE(startup.LoadReleaseDatabase());
    EXPECT_TRUE(state.ReleaseDatabase.HasRelease("KEY"));
    EXPECT_EQ(state.StatusLog.Lines(), logSteps ? Lines{"Found release database, renamer enabled"} : Lines{});
    EXPECT_EQ(startup.OpenSettings()->Path(), state.SettingsFilePath());
  }
}

// What an interrupted run left goes; the files of a run that holds the folder now stay.
TEST(ProgramStartup, EmptiesTheScratchFolderUnlessAnotherRunHoldsIt) {
  TempDir dir;
  AppState state;
  ProgramStartup startup(state, kWindow);
  startup.SetProgramFolder(dir.Path());
  // A plain folder would not do here, since start-up empties only a scratch folder that it knows
  // as its own.
  MakeScratchFolder(dir / "TEMP");  // as a run made it
  test::WriteText(dir / "TEMP/left.nds", "x");

  auto other = ScratchFolderLock::TryAcquire(state.ProgramFolder);
  ASSERT_TRUE(other.has_value());
  startup.EmptyScratchFolder();
  EXPECT_TRUE(test::Exists(dir / "TEMP/left.nds"));
  EXPECT_EQ(state.StatusLog.Lines(), Lines{"Temp folder in use by another Kelvra run, not emptied"});

  // Letting the lock go is the only change before the same call is made again; now the content
  // goes and the folder itself stays.
  other.reset();
  startup.EmptyScratchFolder();
  EXPECT_FALSE(test::Exists(dir / "TEMP/left.nds"));
  EXPECT_TRUE(FolderCanBeOpened(state.TempFolder));
  // The startup object still exists here, so EmptyScratchFolder itself must have released the
  // lock, not a destructor.
  EXPECT_TRUE(ScratchFolderLock::TryAcquire(state.ProgramFolder).has_value()) << "the lock was let go";
}

}  // namespace
}  // namespace kelvra
