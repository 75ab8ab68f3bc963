#include "util/stale_temps.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/fs_rules.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
std::string EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(0);
  }
  ::waitpid(pid, nullptr, 0);
  return std::to_string(pid);
}

TEST(StaleTempsTest, OnlyTheOwnPatternOfAnEndedProcessIsRemovedBeforeTheFirstWriteIntoAFolder) {
  test::TempDir dir;
  const std::string ended = EndedPid();
  const std::string own = std::to_string(::getpid());
  const std::string stale = ".game.nds.kelvra-" + ended + "-3.tmp";
  const std::vector<std::string> kept = {
      ".game.nds.kelvra-" + own + "-1.tmp",    // this process
      ".game.nds.kelvra-1-0.tmp",              // a process that runs
      "game.nds.kelvra-" + ended + "-0.tmp",   // not hidden
      ".game.nds.kelvra-" + ended + "-x.tmp",  // no counter
      ".kelvra-" + ended + "-0.tmp",           // no name
      ".game.nds.kelvra-" + ended + "-0.tmpx",
      ".game.nds.kelvra-" + ended + "-0.aside",  // a file moved aside holds the user's file
      "game.nds",
  };
  test::WriteText(dir / stale, "half a ROM");
  for (const std::string& name : kept) {
    test::WriteText(dir / name, "x");
  }
  const std::string folderLike = dir.Folder(".dir.kelvra-" + ended + "-0.tmp");
  fs::create_symlink(dir / "game.nds", dir / (".link.kelvra-" + ended + "-0.tmp"));

  EXPECT_TRUE(IsStaleTempName(stale));
  const std::string temp = TempPathBeside(dir / "game.nds");
  EXPECT_FALSE(test::Exists(dir / stale));
  for (const std::string& name : kept) {
    EXPECT_TRUE(test::Exists(dir / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(folderLike));
  EXPECT_TRUE(fs::is_symlink(dir / (".link.kelvra-" + ended + "-0.tmp")));
  EXPECT_FALSE(test::Exists(temp));

  // Once per folder and process: a later stale file waits for the next run.
  test::WriteText(dir / stale, "again");
  TempPathBeside(dir / "game.nds");
  EXPECT_TRUE(test::Exists(dir / stale));
}

}  // namespace
}  // namespace kelvra
