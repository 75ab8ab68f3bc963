/*
 * Holds tables of stored entry names, types and sizes against the problem text each must give,
 * where an empty text means accepted. The tests go from the rules for a single name, through those
 * for a whole path, to CheckEntry, which joins them with the entry's type and the layout. No
 * archive or file is touched.
 */
#include <gtest/gtest.h>

#include <utility>

#include "archive/archive_entry_checks.h"

namespace kelvra {
namespace {

using Parts = std::vector<std::string>;

TEST(BareEntryName, TakesThePartAfterTheLastSeparatorOfEitherKind) {
  // Both separators count on every platform, even mixed: "a/b\\rom.nds" gives "rom.nds". A
  // trailing separator leaves an empty name, and ".." comes back as it is; refusing these two is
  // the work of BareNameProblem.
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
  // A drive prefix is enough to make a name absolute, even with no separator after it.
  EXPECT_EQ(BareNameProblem("C:rom.nds"), "has an absolute path");
  // Only the whole names "." and ".." are refused; "..." and "..nds" merely begin with dots and
  // are ordinary files.
  for (const char* name : {"rom.nds", "...", "..nds", ".hidden", "a b"}) {
    EXPECT_EQ(BareNameProblem(name), "") << name;
  }
}

// The names we give entries we write must unpack as themselves everywhere.
TEST(PackedNameProblem, RefusesWhatAnotherSystemWouldUnpackAsAnotherNameOrNotAtAll) {
  // Stricter than BareNameProblem, which lets ".hidden" pass. The order of the checks shows in
  // "..": it also starts and ends with a dot, yet it must be reported as no usable name.
  const std::pair<const char*, const char*> cases[] = {
      {"Star Harbour Racing.NDS", ""},
      {"a-b-c (Europe) [1].NDS", ""},
      {"..", "has no usable file name"},
      {"..-..-escape.NDS", "starts with a dot"},
      {".hidden.NDS", "starts with a dot"},
      {"Game.NDS.", "ends with a dot or a space"},
      {"Game.NDS ", "ends with a dot or a space"},
      {"a/b.NDS", "holds a character other systems cannot unpack"},
      {"a\\b.NDS", "holds a character other systems cannot unpack"},
      {"Star*<Wars>|.NDS", "holds a character other systems cannot unpack"},
      {"Tab\there.NDS", "holds a character other systems cannot unpack"},
      {"C:rom.NDS", "has an absolute path"},
  };
  for (const auto& [name, problem] : cases) {
    EXPECT_EQ(PackedNameProblem(name), problem) << name;
  }
}

TEST(RelativeEntryPathProblem, KeepsSafeFoldersAndRefusesTheRest) {
  struct Case {
    const char* stored;
    const char* problem;
    Parts parts;
  };
  // Empty and "." components are dropped, so "./Game//rom.nds" gives Game and rom.nds. A ".."
  // component is refused wherever it stands, even where the path would stay inside:
  // "Game\\..\\rom.nds" comes down to rom.nds and is still a problem. Dots inside a longer
  // component, as in "..rom", do not count.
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
    // Starts filled, so that an accepted path proves the old content is replaced: "rom.nds" must
    // give one part, not two.
    Parts parts{"left over"};
    EXPECT_EQ(RelativeEntryPathProblem(c.stored, parts), c.problem) << c.stored;
    if (*c.problem == '\0') {
      EXPECT_EQ(parts, c.parts) << c.stored;
    }
  }
}

TEST(CheckEntry, BareNamesTakeTheTypeFirstAndKeptFoldersTheName) {
  constexpr auto kBare = EntryLayout::BareNames;
  constexpr auto kKept = EntryLayout::KeptFolders;
  constexpr const char* kLink = "is a link; links are not unpacked";
  constexpr const char* kOther = "is not an ordinary file";
  struct Case {
    const char* stored;
    EntryType type;
    EntryLayout layout;
    const char* problem;
    bool skip;
    Parts parts;
  };
  // With bare names the type decides first: the folder "/etc" is skipped without a complaint about
  // its path, and "a/" of type Other is reported for its type although its bare name is empty.
  // With kept folders the path decides first: "../link" leads outside before it is a link.
  const Case cases[] = {
      {"a/b/rom.nds", EntryType::File, kBare, "", false, {"rom.nds"}},
      {"../..\\rom.nds", EntryType::File, kBare, "", false, {"rom.nds"}},
      {"../", EntryType::Folder, kBare, "", true, {}},
      {"/etc", EntryType::Folder, kBare, "", true, {}},
      {"a/..", EntryType::File, kBare, "has no usable file name", false, {}},
      {"a/C:rom.nds", EntryType::File, kBare, "has an absolute path", false, {}},
      {"..", EntryType::Link, kBare, kLink, false, {}},
      {"a/", EntryType::Other, kBare, kOther, false, {}},
      {"Game/Disc/rom.nds", EntryType::File, kKept, "", false, {"Game", "Disc", "rom.nds"}},
      {"./Game/", EntryType::Folder, kKept, "", false, {"Game"}},
      {"Game/link", EntryType::Link, kKept, kLink, false, {}},
      {"Game/fifo", EntryType::Other, kKept, kOther, false, {}},
      {"../link", EntryType::Link, kKept, "leads outside the scratch folder", false, {}},
      {"Game/../rom.nds", EntryType::File, kKept, "leads outside the scratch folder", false, {}},
      {"/etc", EntryType::Folder, kKept, "has an absolute path", false, {}},
      {"", EntryType::Other, kKept, "has no usable file name", false, {}},
  };
  for (const Case& c : cases) {
    const EntryCheck check = CheckEntry(c.stored, c.type, c.layout);
    EXPECT_EQ(check.problem, c.problem) << c.stored;
    EXPECT_EQ(check.skip, c.skip) << c.stored;
    // Compared for refused and skipped entries too: they must hand back no components.
    EXPECT_EQ(check.components, c.parts) << c.stored;
  }
}

TEST(EntrySizeProblem, RefusesTwoGibibytesAndMoreThanIsFree) {
  // 0x7FFFFFFF is 2147483647, the largest size accepted; one byte more is refused. With no figure
  // for the free space only this limit applies.
  EXPECT_EQ(EntrySizeProblem(0x7FFFFFFF, std::nullopt), "");
  EXPECT_EQ(EntrySizeProblem(0x80000000LL, std::nullopt),
            "claims 2147483648 bytes; entries of 2 GiB or more are not handled");
  EXPECT_EQ(EntrySizeProblem(1000, 999), "needs 1000 bytes, but only 999 are free for the scratch folder");
  // An entry may fill the free space exactly: 1000 bytes into 1000 pass, into 999 they do not.
  EXPECT_EQ(EntrySizeProblem(1000, 1000), "");
  EXPECT_EQ(EntrySizeProblem(-1, 0), "");  // unknown: limited while it is written
  EXPECT_EQ(EntrySizeProblem(0, 0), "");
}

TEST(EntryProblem, QuotesTheStoredName) {
  EXPECT_EQ(EntryProblem("a/b.nds", "is a link"), "entry \"a/b.nds\" is a link");
}

}  // namespace
}  // namespace kelvra
