/*
 * Checks that the lock on a program folder has one holder at a time and passes on when that holder
 * lets go. TryAcquire answers at once with an empty optional while the lock is held; Acquire keeps
 * trying until it gets the lock or its predicate ends the wait. The rivals here share one process,
 * so the lock must also shut out a second attempt from the process that holds it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/temp_dir.h"
#include "util/io_error.h"
#include "util/scratch_lock.h"

namespace kelvra {
namespace {

using test::TempDir;

TEST(ScratchFolderLock, OneHolderAtATime) {
  TempDir program;
  auto first = ScratchFolderLock::TryAcquire(program.Path());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(test::Exists(program / "TEMP.lock"));
  EXPECT_EQ(ScratchFolderLock::LockFilePath(program.Path()), program / "TEMP.lock");
  EXPECT_FALSE(ScratchFolderLock::TryAcquire(program.Path()).has_value());

  // The optional still has a value after this, but that value no longer owns the lock.
  ScratchFolderLock moved = std::move(*first);
  first.reset();  // the moved-from lock releases nothing
  EXPECT_FALSE(ScratchFolderLock::TryAcquire(program.Path()).has_value());

  { ScratchFolderLock gone = std::move(moved); }
  EXPECT_TRUE(ScratchFolderLock::TryAcquire(program.Path()).has_value());
}

TEST(ScratchFolderLock, AcquireWaitsForTheHolder) {
  TempDir program;
  auto held = ScratchFolderLock::TryAcquire(program.Path());
  ASSERT_TRUE(held.has_value());
  // Atomic because the second thread writes these flags while this one reads them.
  std::atomic<bool> waited{false};
  std::atomic<bool> acquired{false};
  std::thread second([&] {
    const auto lock = ScratchFolderLock::Acquire(program.Path(), [&] { waited = true; });
    acquired = lock.has_value();
  });
  // Gives the second thread time to start and find the lock taken; the check on waited depends on
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(waited);
  EXPECT_FALSE(acquired);
  held.reset();
  // Joining first makes sure Acquire has returned before its result is read.
  second.join();
  EXPECT_TRUE(acquired);
}

// With a cancel predicate the wait asks it between attempts: it takes the lock once the
// holder lets go, and gives up, holding nothing, once the predicate says so.
TEST(ScratchFolderLock, AWaitWithACancelPredicate) {
  TempDir program;
  auto held = ScratchFolderLock::TryAcquire(program.Path());
  ASSERT_TRUE(held.has_value());
  int waits = 0;
  int asked = 0;
  auto lock = ScratchFolderLock::Acquire(
      program.Path(), [&] { ++waits; },
      [&] {
        // The predicate answers false both times, so the wait goes on, and the attempt after the
        // second question finds the lock free. The wait callback ran once in all, not once per
        // attempt.
        if (++asked == 2) {
          held.reset();  // the other run ends while we wait
        }
        return false;
      });
  EXPECT_TRUE(lock.has_value());
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(ScratchFolderLock::TryAcquire(program.Path()).has_value());

  // Only asked starts again; waits carries on from 1, so one more wait makes it 2.
  asked = 0;
  const auto cancelled = ScratchFolderLock::Acquire(
      program.Path(), [&] { ++waits; }, [&] { return ++asked == 3; });
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(ScratchFolderLock::TryAcquire(program.Path()).has_value()) << "the holder keeps its lock";

  lock.reset();
  // This predicate would cancel at its first question, so unchanged counts show that neither
  // callback ran.
  const auto free = ScratchFolderLock::Acquire(
      program.Path(), [&] { ++waits; }, [&] { return ++asked > 0; });
  EXPECT_TRUE(free.has_value()) << "a free lock is taken before the predicate is asked";
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(asked, 3);
}

TEST(ScratchFolderLock, AProgramFolderWithoutRoomForTheLockFileIsAnError) {
  TempDir program;
  try {
    (void)ScratchFolderLock::TryAcquire(program / "missing");
    FAIL() << "no error";
  } catch (const IoError& e) {
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(
        std::string(e.what()).rfind("Cannot lock the scratch folder: cannot open " + program / "missing/TEMP.lock", 0),
        0U)
        << e.what();
  }
}

}  // namespace
}  // namespace kelvra
