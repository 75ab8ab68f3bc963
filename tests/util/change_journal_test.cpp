/*
 * Checks that a journal of file changes can be read back exactly and used to clean up after a run
 * that died. Intend records a change before it is made and returns an id; Step and Done add
 * progress under that id. A change left without Done is open, and recovery settles it by what is
 * on disk, as NotMade or Made. The tests imitate a killed run by laying out the files it would
 * have left, recording intents only, and destroying the journal object, which also gives up its
 * lock.
 */
#include "util/change_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test::Exists;
using test::ReadText;
using test::TempDir;
using test::WriteText;

Lines Recover(const std::string& journal) {
  Lines lines;
  RecoverUnfinishedChanges(journal, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

std::vector<JournaledChange::State> States(const std::string& journal) {
  std::vector<JournaledChange::State> states;
  for (const JournaledChange& change : ReadChangeJournal(journal).changes) {
    states.push_back(change.state);
  }
  return states;
}

Lines FolderNames(const std::string& folder) {
  Lines names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ChangeJournalTest, EveryNameComesBackByteForByte) {
  TempDir dir;
  const std::string path = dir / "journal";
  // Linux names are bytes, not text, so most of these are not valid UTF-8: a lone 0xE9, stray high
  // bytes, an encoded surrogate, an overlong slash and a sequence cut after two of its three
  // bytes. The quote, backslash, newline and tab would break a JSON line if written unescaped.
  const Lines names = {"plain.nds",        "caf\xe9.nds",  "\xff\xfe\x80",    "\xc3\xa9t\xc3\xa9.nds",
                       "\xed\xa0\x80.nds", "\xc0\xaf.nds", "a\"b\\c\n\t.nds", "\xe2\x82"};
  {
    ChangeJournal journal(path, "rename");
    for (const std::string& name : names) {
      journal.Done(journal.Intend(Renaming("/x/" + name, "/y/" + name)));
    }
  }
  const JournalHistory history = ReadChangeJournal(path);
  ASSERT_EQ(history.changes.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(history.changes[i].change.from, "/x/" + names[i]);
    EXPECT_EQ(history.changes[i].change.to, "/y/" + names[i]);
    EXPECT_EQ(history.changes[i].state, JournaledChange::State::Made);
  }
  // Only the second name holds the byte 0xE9; the accented letter in the fourth is C3 A9. Finding
  // it would mean a raw name was written.
  EXPECT_EQ(ReadText(path).find('\xe9'), std::string::npos) << "the journal itself is UTF-8";
}

TEST(ChangeJournalTest, ATornLineIsSkippedAndSwallowsNoOther) {
  TempDir dir;
  const std::string path = dir / "journal";
  {
    ChangeJournal first(path, "rename");
    first.Done(first.Intend(Renaming("/a", "/b")));
  }
  const std::string whole = ReadText(path);
  const std::size_t firstLength = whole.find('\n');
  // Takes off both newlines, given two records: with lines of 100 and 80 characters the file has
  // 182, and 182 - 100 - 2 = 80.
  const std::size_t lastLength = whole.size() - firstLength - 2;
  // The last record torn in its checksum, in its JSON, just before its newline.
  for (const std::size_t cut : {std::size_t{4}, lastLength / 2, lastLength - 1}) {
    SCOPED_TRACE(cut);
    WriteText(path, whole.substr(0, firstLength + 1) + whole.substr(firstLength + 1, cut));
    {
      ChangeJournal next(path, "rename");
      next.Done(next.Intend(Renaming("/c", "/d")));
    }
    // The index just past the torn piece: with a first line of 100 characters and a cut of 4, that
    // is 105. Without the newline, the next record would be glued to the torn one and could be
    // lost with it.
    EXPECT_EQ(ReadText(path).at(firstLength + 1 + cut), '\n') << "the torn line is ended before the next";
    const JournalHistory history = ReadChangeJournal(path);
    ASSERT_EQ(history.changes.size(), 2U);
    EXPECT_EQ(history.changes[1].change.from, "/c");
    EXPECT_EQ(history.changes[1].state, JournaledChange::State::Made);

    // A record another writer glued to a torn line is still read.
    const std::string firstLine = whole.substr(0, firstLength + 1);
    // The first characters of the file run straight into a complete record with no newline
    // between, so the reader has to find a record that does not begin its line. The torn piece
    // itself must add no change.
    WriteText(path, whole.substr(0, cut) + firstLine);
    EXPECT_EQ(ReadChangeJournal(path).changes.size(), 1U);
  }
}

TEST(ChangeJournalTest, WhatAKilledRunLeftIsRolledBackOnceAndALiveRunIsLeftAlone) {
  TempDir dir;
  const std::string path = dir / "journal";
  const std::string folder = dir.Folder("roms");
  const std::string from = folder + "/game.nds";
  const std::string to = folder + "/Game.nds";
  const std::string aside = folder + "/.game.nds.kelvra-1-0.aside";
  const std::string grown = folder + "/grown.nds";
  const std::string temporary = folder + "/.out.nds.kelvra-1-1.tmp";
  const std::string moved = folder + "/moved.nds";
  const std::string movedTo = folder + "/Moved Game.nds";
  WriteText(aside, "the ROM");
  WriteText(to, "");  // the placeholder
  WriteText(grown, std::string(150, 'x'));
  WriteText(temporary, "half a copy");
  WriteText(movedTo, "renamed before the kill");
  {
    // A run killed with these changes open: its lock goes with it.
    auto killed = std::make_unique<ChangeJournal>(path, "rename");
    // These three intents describe one rename that differs only in case: the rename itself, the
    // old file set aside, then the new name claimed from there. The files above show it stopped
    // with the ROM still aside.
    killed->Intend(Renaming(from, to));
    killed->Intend(SettingAside(from, to, aside));
    const std::uint64_t placeholder = killed->Intend(ClaimingName(aside, to));
    killed->Step(placeholder, "placeholder made");
    Change extend;
    extend.kind = ChangeKind::Extend;
    extend.from = grown;
    // The length to go back to: the file has 150 bytes on disk, and recovery must cut it to 100.
    extend.length = 100;
    killed->Intend(extend);
    Change create;
    create.kind = ChangeKind::CreateFromTemporary;
    create.to = folder + "/out.nds";
    create.aside = temporary;
    killed->Intend(create);
    // The old name is absent and the new one present, so this rename did happen although Done was
    // never recorded. It is the only one of the six that ends as Made.
    killed->Intend(Renaming(moved, movedTo));

    // While the run lives, recovery touches nothing of it.
    EXPECT_EQ(Recover(path), Lines{});
    EXPECT_TRUE(Exists(aside));
  }
  const Lines lines = Recover(path);
  EXPECT_EQ(FolderNames(folder), (Lines{"Moved Game.nds", "game.nds", "grown.nds"}));
  EXPECT_EQ(ReadText(from), "the ROM");
  EXPECT_EQ(fs::file_size(grown), 100U);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Closed the unfinished", 0) == 0; }),
            6)
      << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Removed the empty placeholder " + to + " a killed run left"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Moved .game.nds.kelvra-1-0.aside back to " + from + " after a killed run"),
      lines.end());
  using State = JournaledChange::State;
  EXPECT_EQ(States(path), (std::vector<State>{State::NotMade, State::NotMade, State::NotMade, State::NotMade,
                                              State::NotMade, State::Made}))
      << "the rename made before the kill stands, for undo";

  EXPECT_EQ(Recover(path), Lines{}) << "recovery is done once";
  EXPECT_EQ(FolderNames(folder), (Lines{"Moved Game.nds", "game.nds", "grown.nds"}));
}

// On a file system without a no-replace rename, a copy from another file system claims its name
// through a placeholder; a run killed before or after the placeholder was made leaves neither
// the placeholder nor the copy behind, and the file copied from stays.
TEST(ChangeJournalTest, ATemporaryOnItsWayOverAPlaceholderGoesWithIt) {
  for (const bool placeholderMade : {false, true}) {
    SCOPED_TRACE(placeholderMade ? "placeholder made" : "placeholder not yet made");
    TempDir dir;
    const std::string path = dir / "journal";
    const std::string folder = dir.Folder("card");
    const std::string source = dir.Folder("scratch") + "/game.nds";
    const std::string to = folder + "/game.nds";
    const std::string temporary = folder + "/.game.nds.kelvra-1-0.tmp";
    WriteText(source, "the ROM");
    WriteText(temporary, "the ROM");
    {
      auto killed = std::make_unique<ChangeJournal>(path, "trim");
      killed->Intend(Renaming(source, to));
      // Unlike the aside file in the test before, this temporary is only a copy and its source
      // still exists. Recovery therefore has to delete it, not move it back.
      const std::uint64_t placeholder = killed->Intend(ClaimingName(temporary, to));
      if (placeholderMade) {
        WriteText(to, "");
        killed->Step(placeholder, "placeholder made");
      }
    }
    const Lines lines = Recover(path);
    EXPECT_EQ(FolderNames(folder), Lines{}) << ::testing::PrintToString(lines);
    EXPECT_EQ(ReadText(source), "the ROM");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Removed the temporary " + temporary + " a killed run left"),
              lines.end())
        << ::testing::PrintToString(lines);
    using State = JournaledChange::State;
    EXPECT_EQ(States(path), (std::vector<State>{State::NotMade, State::NotMade}));
  }
}

}  // namespace
}  // namespace kelvra
