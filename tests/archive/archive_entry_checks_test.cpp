#include <gtest/gtest.h>

#include "archive/archive_entry_checks.h"

namespace kelvra {
namespace {

using Parts = std::vector<std::string>;

TEST(BareEntryName, TakesThePartAfterTheLastSeparatorOfEitherKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"rom.nds", "rom.nds"},
      {"a/b/rom.nds", "rom.nds"},
      {"a\\b\\rom.nds", "rom.nds"},
      {"a/b\\rom.nds", "rom.nds"},
      {"folder/", ""},
      {"../..", ".."},
      {"", ""},
  };
  for (const auto& [stored, bare] : cases) {
    EXPECT_EQ(BareEntryName(stored), bare) << stored;
  }
}

TEST(BareNameProblem, RefusesNamesThatAreNoFile) {
  for (const char* name : {"", ".", ".."}) {
    EXPECT_EQ(BareNameProblem(name), "has no usable file name") << name;
  }
  EXPECT_EQ(BareNameProblem("C:rom.nds"), "has an absolute path");
  for (const char* name : {"rom.nds", "...", "..nds", ".hidden", "a b"}) {
    EXPECT_EQ(BareNameProblem(name), "") << name;
  }
}

TEST(RelativeEntryPathProblem, KeepsSafeFoldersAndRefusesTheRest) {
  struct Case {
    const char* stored;
    const char* problem;
    Parts parts;
  };
  const Case cases[] = {
      {"rom.nds", "", {"rom.nds"}},
      {"Game/Disc/rom.nds", "", {"Game", "Disc", "rom.nds"}},
      {"Game\\rom.nds", "", {"Game", "rom.nds"}},
      {"./Game//rom.nds", "", {"Game", "rom.nds"}},
      {"Game/", "", {"Game"}},
      {"..rom/x..y", "", {"..rom", "x..y"}},
      {"../rom.nds", "leads outside the scratch folder", {}},
      {"Game/../../rom.nds", "leads outside the scratch folder", {}},
      {"Game\\..\\rom.nds", "leads outside the scratch folder", {}},
      {"Game/..", "leads outside the scratch folder", {}},
      {"/etc/rom.nds", "has an absolute path", {}},
      {"\\\\server\\share\\rom.nds", "has an absolute path", {}},
      {"C:\\rom.nds", "has an absolute path", {}},
      {"c:rom.nds", "has an absolute path", {}},
      {"", "has no usable file name", {}},
      {"./.", "has no usable file name", {}},
  };
  for (const Case& c : cases) {
    Parts parts{"left over"};
    EXPECT_EQ(RelativeEntryPathProblem(c.stored, parts), c.problem) << c.stored;
    if (*c.problem == '\0') {
      EXPECT_EQ(parts, c.parts) << c.stored;
    }
  }
}

TEST(EntrySizeProblem, RefusesTwoGibibytesAndMoreThanIsFree) {
  EXPECT_EQ(EntrySizeProblem(0x7FFFFFFF, std::nullopt), "");
  EXPECT_EQ(EntrySizeProblem(0x80000000LL, std::nullopt),
            "claims 2147483648 bytes; entries of 2 GiB or more are not handled");
  EXPECT_EQ(EntrySizeProblem(1000, 999), "needs 1000 bytes, but only 999 are free for the scratch folder");
  EXPECT_EQ(EntrySizeProblem(1000, 1000), "");
  EXPECT_EQ(EntrySizeProblem(-1, 0), "");  // unknown: limited while it is written
  EXPECT_EQ(EntrySizeProblem(0, 0), "");
}

TEST(EntryProblem, QuotesTheStoredName) {
  EXPECT_EQ(EntryProblem("a/b.nds", "is a link"), "entry \"a/b.nds\" is a link");
}

}  // namespace
}  // namespace kelvra
