#include "util/stale_temps.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/file_copy.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/temp_file.h"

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

TEST(StaleTempsTest, OnlyAbandonedFilesOfTheOwnPatternAreRemovedBeforeTheFirstWriteIntoAFolder) {
  test::TempDir dir;
  const std::string ended = EndedPid();
  const std::string own = std::to_string(::getpid());
  // Nobody holds their locks: whatever process number they bear, they are abandoned.
  const std::vector<std::string> abandoned = {
      ".game.nds.kelvra-" + ended + "-3.tmp",
      ".game.nds.kelvra-" + own + "-1.tmp",
      ".game.nds.kelvra-1-0.tmp",
  };
  const std::vector<std::string> kept = {
      "game.nds.kelvra-" + ended + "-0.tmp",   // not hidden
      ".game.nds.kelvra-" + ended + "-x.tmp",  // no counter
      ".kelvra-" + ended + "-0.tmp",           // no name
      ".game.nds.kelvra-" + ended + "-0.tmpx",
      ".game.nds.kelvra-" + ended + "-0.aside",  // a file moved aside holds the user's file
      "game.nds",
  };
  for (const std::string& name : abandoned) {
    test::WriteText(dir / name, "half a ROM");
  }
  for (const std::string& name : kept) {
    test::WriteText(dir / name, "x");
  }
  const std::string folderLike = dir.Folder(".dir.kelvra-" + ended + "-0.tmp");
  fs::create_symlink(dir / "game.nds", dir / (".link.kelvra-" + ended + "-0.tmp"));

  EXPECT_TRUE(IsTempName(abandoned[0]));
  const std::string temp = TempPathBeside(dir / "game.nds");
  for (const std::string& name : abandoned) {
    EXPECT_FALSE(test::Exists(dir / name)) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_EQ(test::ReadText(dir / name), "x") << name;
  }
  EXPECT_TRUE(fs::is_directory(folderLike));
  EXPECT_TRUE(fs::is_symlink(dir / (".link.kelvra-" + ended + "-0.tmp")));
  EXPECT_FALSE(test::Exists(temp));

  // Once per folder and process: a later abandoned file waits for the next run.
  test::WriteText(dir / abandoned[0], "again");
  TempPathBeside(dir / "game.nds");
  EXPECT_TRUE(test::Exists(dir / abandoned[0]));
}

// A process in another PID namespace (a container, a sandboxed package) names its temporaries
// after a number that here is no process, or another one. Here a child process holds the lock
// of a temporary that bears the number of an ended process, as such a one would.
TEST(StaleTempsTest, ATemporaryHeldByALiveProcessWhoseNumberIsNotSeenSurvivesUntilItIsAbandoned) {
  test::TempDir dir;
  const std::string name = ".game.nds.kelvra-" + EndedPid() + "-0.tmp";
  const std::string path = dir / name;
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const UniqueFd held = CreateLockedTemp(path);
    const char written = held.IsOpen() && ::write(held.Get(), "half", 4) == 4 ? 'y' : 'n';
    char done = 0;
    if (::write(ready[1], &written, 1) != 1 || ::read(release[0], &done, 1) < 0) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char written = 0;
  ASSERT_EQ(::read(ready[0], &written, 1), 1);
  ASSERT_EQ(written, 'y');

  RemoveStaleTemps(dir.Path());
  EXPECT_EQ(test::ReadText(path), "half");

  ::close(release[1]);  // the holder ends: its temporary is abandoned now
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(status, 0);
  ::close(ready[0]);
  RemoveStaleTemps(dir.Path() + "/.");  // another spelling: this process's first look at it
  EXPECT_FALSE(test::Exists(path));
}

TEST(StaleTempsTest, AGuardHoldsItsTemporaryFromCreationUntilItIsRenamedOrRemoved) {
  test::TempDir dir;
  test::WriteText(dir / "save.sav", "progress");
  std::string path;
  {
    TempFileGuard guard = TempFileGuard::Beside(dir / "game.sav");
    path = guard.Path();
    EXPECT_TRUE(IsTempName(fs::path(path).filename().string()));
    CopyFileBytes(dir / "save.sav", path, -1);  // written through a descriptor of its own
    RemoveStaleTemps(dir.Path() + "/.");
    EXPECT_EQ(test::ReadText(path), "progress");
    // A cleanup in another process cannot take it either.
    const pid_t cleaner = ::fork();
    if (cleaner == 0) {
      RemoveStaleTemps(dir.Path() + "/./.");
      ::_exit(0);
    }
    ::waitpid(cleaner, nullptr, 0);
    EXPECT_EQ(test::ReadText(path), "progress");
    EXPECT_TRUE(guard.ClaimName(dir / "game.sav"));
  }
  EXPECT_FALSE(test::Exists(path));
  EXPECT_EQ(test::ReadText(dir / "game.sav"), "progress");
  EXPECT_EQ(test::ReadText(dir / "save.sav"), "progress");

  // A copy writes into an existing file only when it is empty, as a guard's is: never over
  // someone's file.
  test::WriteText(dir / "other.sav", "someone's progress");
  EXPECT_THROW(CopyFileBytes(dir / "save.sav", dir / "other.sav", -1), IoError);
  EXPECT_EQ(test::ReadText(dir / "other.sav"), "someone's progress");
}

}  // namespace
}  // namespace kelvra
