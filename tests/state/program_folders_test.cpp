/*
 * Checks which folders hold settings, cache and data for an installed and for a portable copy, and
 * the paths AppState derives from them. FoldersFor gets the environment as a lookup function, so
 * the tests supply fixed variables instead of the real ones. ChooseProgramFolders looks at the
 * program folder itself, and SetProgramFolders passes either result on to the state.
 */
#include "state/program_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

// The variables set for one case and the folders expected from them, each ending in a slash.
struct FoldersCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string config, cache, data;
};

// Where an installed copy keeps its files, by the environment.
TEST(ProgramFolders, InstalledCopiesFollowTheXdgVariables) {
  const std::vector<FoldersCase> cases = {
      {"all set",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_DATA_HOME", "/d"}},
       "/c/kelvra/",
       "/k/kelvra/",
       "/d/kelvra/"},
      {"none set",
       {{"HOME", "/home/u"}},
       "/home/u/.config/kelvra/",
       "/home/u/.cache/kelvra/",
       "/home/u/.local/share/kelvra/"},
      {"relative or empty ones are ignored",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", "/d"}},
       "/home/u/.config/kelvra/",
       "/home/u/.cache/kelvra/",
       "/d/kelvra/"},
  };
  for (const FoldersCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A null result means the variable is unset, as with getenv, while an empty string means set
    // but empty; the third case needs that difference. The returned pointer refers into the case's
    // map, which outlives the call.
    const ProgramFolders folders = FoldersFor("/opt/kelvra/bin", true, [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_TRUE(folders.installed);
    EXPECT_EQ(folders.config, c.config);
    EXPECT_EQ(folders.cache, c.cache);
    EXPECT_EQ(folders.data, c.data);
  }
}

// A program folder we may write is a portable copy: everything stays beside the program, as the
// state's paths show.
TEST(ProgramFolders, AWritableProgramFolderIsPortable) {
  test::TempDir dir;
  const ProgramFolders folders = ChooseProgramFolders(dir.Path());
  EXPECT_FALSE(folders.installed);
  AppState state;
  state.SetProgramFolders(dir.Path(), folders);
  const std::string prog = dir.Path() + "/";
  EXPECT_EQ(state.SettingsFilePath(), prog + "KELVRA2.INI");
  EXPECT_EQ(state.ReleaseDatabaseFilePath(), prog + "NDSRELS.INI");
  EXPECT_EQ(state.TempFolder, prog + "TEMP");
  EXPECT_EQ(state.dataFolder, prog);

  // The same state switches to an installed layout with HOME alone set. Settings and TEMP move
  // below the home folder, while ProgramFolder still names the program's own.
  state.SetProgramFolders(dir.Path(), FoldersFor(dir.Path(), true, [](const char* name) -> const char* {
                            return std::string(name) == "HOME" ? "/home/u" : nullptr;
                          }));
  EXPECT_EQ(state.SettingsFilePath(), "/home/u/.config/kelvra/KELVRA2.INI");
  EXPECT_EQ(state.ReleaseDatabaseFilePath(), "/home/u/.config/kelvra/NDSRELS.INI");
  EXPECT_EQ(state.TempFolder, "/home/u/.cache/kelvra/TEMP");
  EXPECT_EQ(state.ProgramFolder, prog);
}

}  // namespace
}  // namespace kelvra
