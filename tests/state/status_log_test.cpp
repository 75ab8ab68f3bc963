/*
 * Checks that StatusLog hands out lines from a given index and passes appended lines to a
 * listener, also when another thread appends them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "state/status_log.h"

namespace kelvra {
namespace {

TEST(StatusLog, LinesFromGivesOnlyTheNewLines) {
  StatusLog log;
  log.AppendLogLine("one");
  log.AppendLogLine("two");
  log.AppendLogLine("three");
  EXPECT_EQ(log.LinesFrom(0), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(log.LinesFrom(2), (std::vector<std::string>{"three"}));
  EXPECT_TRUE(log.LinesFrom(3).empty());
  EXPECT_TRUE(log.LinesFrom(10).empty());
  // The second argument caps the number of lines; a cap beyond the end, as in (2, 5), gives just
  // what is left.
  EXPECT_EQ(log.LinesFrom(0, 2), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(log.LinesFrom(2, 5), (std::vector<std::string>{"three"}));
  EXPECT_TRUE(log.LinesFrom(1, 0).empty());
  log.ClearLog();
  EXPECT_TRUE(log.LinesFrom(0).empty());
  // Indexes start again at 0 after a clear, so a reader that remembers its position has to reset
  // it.
  log.AppendLogLine("four");
  EXPECT_EQ(log.LinesFrom(0), (std::vector<std::string>{"four"}));
}

TEST(StatusLog, ListenerSeesEveryLineAppendedFromAnotherThread) {
  StatusLog log;
  std::vector<std::string> seen;
  log.SetListener([&](const std::string& line) { seen.push_back(line); });
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) {
      log.AppendLogLine("line " + std::to_string(i));
    }
  });
  writer.join();
  // The join orders the writer's changes to seen before these reads, so the vector needs no lock.
  ASSERT_EQ(seen.size(), 100U);
  EXPECT_EQ(seen.front(), "line 0");
  EXPECT_EQ(seen.back(), "line 99");
  EXPECT_EQ(log.Count(), 100U);
}

}  // namespace
}  // namespace kelvra
