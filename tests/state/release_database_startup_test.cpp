/*
 * Checks what start-up does with a release database file that is present, read-only or missing.
 * Each StartCase gets a fresh folder and AppState and runs StartUpReleaseDatabase once. The return
 * value, the loaded flag, the renaming switch, the database and the log must then all agree with
 * the one expected flag.
 */
#include "state/release_database_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::TempDir;

struct StartCase {
  const char* name;
  bool databaseFile;
  bool readOnly;
  bool enabled;
};

class StartUpDatabase : public ::testing::TestWithParam<StartCase> {};

// The renaming commands follow what start-up found, whatever they were before.
TEST_P(StartUpDatabase, SetsTheRenamingCommands) {
  const StartCase& c = GetParam();
  TempDir dir;
  AppState state;
  state.SetProgramFolder(dir.Path());
  // Starting from the opposite value shows that start-up sets the switch itself: in the Missing
  // case it begins as true and must end as false.
  state.RenamingCommandsEnabled = !c.enabled;
  if (c.databaseFile) {
    test::WriteText(state.ReleaseDatabaseFilePath(), "[KEY]\r\nName=Game\r\n");
    // The file has the same valid content as in the Present case, so only the read-only mark can
    // keep it from being loaded.
    if (c.readOnly) {
      test::MakeReadOnly(state.ReleaseDatabaseFilePath());
    }
  }

  EXPECT_EQ(StartUpReleaseDatabase(state), c.enabled);
  EXPECT_EQ(state.ReleaseDatabaseLoaded, c.enabled);
  EXPECT_EQ(state.RenamingCommandsEnabled, c.enabled);
  EXPECT_EQ(state.ReleaseDatabase.HasRelease("KEY"), c.enabled);
  const std::vector<std::string> expected =
      c.enabled ? std::vector<std::string>{"Found release database, renamer enabled"} : std::vector<std::string>{};
  EXPECT_EQ(state.StatusLog.Lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, StartUpDatabase,
                         ::testing::Values(StartCase{"Present", true, false, true},
                                           StartCase{"ReadOnly", true, true, false},
                                           StartCase{"Missing", false, false, false}),
                         [](const ::testing::TestParamInfo<StartCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kelvra
