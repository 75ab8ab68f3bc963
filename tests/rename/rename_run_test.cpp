/*
 * Runs RenameFiles over real files in a source folder and compares the status log, the folder's
 * content and the selection left afterwards. Most tests go through Run, which reads the list,
 * selects everything, sets the focus, clears the log and then starts the run; the tests that need
 * another host or selection do these steps themselves. The host hands out the repack options and
 * records which entries were handled, so the order of the list matters to the expected values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rename/rename_run.h"
#include "support/rename_fixture.h"
#include "support/test_host.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

const std::string kStar = kStarName;  // NOLINT(cert-err58-cpp): a test constant

RunOptions Repack(RepackChoice repackAs) {
  RunOptions options;
  options.RepackAs = repackAs;
  return options;
}

class RenameRunTest : public ::testing::Test {
 protected:
  // Runs over every entry, with the focus on `focused`.
  Lines Run(int focused) {
    f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
    // Selection and focus belong to the list object just assigned, so setting either before the
    // reading would be lost.
    f.state.SourceFileList.SelectAll();
    f.state.SourceFileList.focusedIndex = focused;
    f.state.StatusLog.ClearLog();
    RenameFiles(f.state, host);
    return f.state.StatusLog.Lines();
  }
  RenameFixture f;
  TestHost host;
};

TEST_F(RenameRunTest, OnlyArchivesWithoutARomOrARecordStaySelectedAndTheFocusComesBack) {
  RomSpec unknown = StarRom();
  unknown.gameCode = "ZZZE";
  WriteRom(f.Src("a.nds"), unknown);
  WriteZip(f.Src("b.zip"), {FileEntry("readme.txt", "no ROM")});
  WriteZip(f.Src("c.zip"), {FileEntry("rom.nds", BuildRom(unknown))});
  WriteSevenZip(f.Src("d.7z"), {FileEntry("rom.nds", BuildRom(MoonRom()))});
  host.perEntry.assign(4, Repack(RepackChoice::DontRepack));
  const Lines lines = Run(2);
  EXPECT_EQ(lines.back(), "Renamed 1 ROMs succesfully");
  EXPECT_EQ(host.handled, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(host.progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_GT(host.yields, 0) << "the folder searches let window events run";
  // The list is read again: the renamed archive shows under its new name.
  EXPECT_EQ(f.SelectedNames(), (Names{"b.zip", "c.zip"}));
  EXPECT_EQ(f.SourceContent(), (Names{"Moon Patrol.7z", "a.nds", "b.zip", "c.zip"}));
  // The focus is compared as a position, not as a name: it was 2 before the run and must be 2 in
  // the list read afterwards.
  EXPECT_EQ(f.state.SourceFileList.focusedIndex, 2);
}

TEST_F(RenameRunTest, TheOptionsAreReadForEachEntry) {
  WriteRom(f.Src("a.nds"), StarRom());
  WriteRom(f.Src("b.nds"), MoonRom());
  // One option set per entry, in list order: a.nds is only renamed, b.nds goes into a zip and its
  // source is deleted.
  host.perEntry = {Repack(RepackChoice::DontRepack), Repack(RepackChoice::Zip)};
  const std::string zip = f.Src("Moon Patrol.zip");
  EXPECT_EQ(Run(-1), (Lines{"Renamed a.nds to " + kStar, "Repacking as Zip file " + zip, "Repacked as Zip file " + zip,
                            DeletedLine(f.Src("b.nds"), "Moon Patrol.zip"), "Renamed 2 ROMs succesfully"}));
  EXPECT_EQ(f.SourceContent(), (Names{"Moon Patrol.zip", kStar}));
}

TEST_F(RenameRunTest, ACancelStopsBetweenEntries) {
  WriteRom(f.Src("a.nds"), StarRom());
  WriteRom(f.Src("b.nds"), MoonRom());
  host.perEntry.assign(2, Repack(RepackChoice::DontRepack));
  // The first entry is finished completely before the cancel counts, so the summary says 1 and
  // b.nds keeps both its name and its selection.
  host.cancelAfter = 1;
  EXPECT_EQ(Run(-1), (Lines{"Renamed a.nds to " + kStar, "Run cancelled: the remaining files were not processed.",
                            "Renamed 1 ROMs succesfully"}));
  EXPECT_EQ(f.SelectedNames(), (Names{"b.nds"}));
  EXPECT_EQ(f.SourceContent(), (Names{kStar, "b.nds"}));
}

TEST_F(RenameRunTest, AFileThatAppearsDuringTheRunIsNeverReplaced) {
  WriteRom(f.Src("a.nds"), StarRom());
  WriteRom(f.Src("b.nds"), MoonRom());
  TestHost intruder;
  intruder.perEntry.assign(2, Repack(RepackChoice::DontRepack));
  // A file of the second ROM's new name appears while the run goes on.
  intruder.onOptionsRead = [&](std::size_t read) {
    // The second read belongs to b.nds, when a.nds already has its new name. A list of names taken
    // at the start of the run would miss this file, so the target must be checked at the rename
    // itself.
    if (read == 2) {
      WriteText(f.Src("Moon Patrol.NDS"), "made elsewhere during the run");
    }
  };
  f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
  f.state.SourceFileList.SelectAll();
  RenameFiles(f.state, intruder);
  EXPECT_EQ(f.state.StatusLog.Lines(),
            (Lines{"Renamed a.nds to " + kStar, "Rename unsuccessful, sorry.  Name = Moon Patrol.NDS",
                   "Renamed 1 ROMs succesfully"}));
  EXPECT_EQ(ReadText(f.Src("Moon Patrol.NDS")), "made elsewhere during the run");
  EXPECT_EQ(ReadBytes(f.Src("b.nds")), BuildRom(MoonRom()));
}

TEST_F(RenameRunTest, NothingSelectedStillWritesTheSummary) {
  WriteRom(f.Src("a.nds"), StarRom());
  f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
  // Nothing was selected after the reading, so the run has no entry to ask options for and writes
  // just the summary.
  RenameFiles(f.state, host);
  EXPECT_EQ(f.state.StatusLog.Lines(), (Lines{"Renamed 0 ROMs succesfully"}));
  EXPECT_EQ(f.SourceContent(), (Names{"a.nds"}));
  EXPECT_EQ(host.optionReads, 0U);
}

TEST_F(RenameRunTest, AnEntryOfAnotherKindIsLeftAloneAndSelected) {
  WriteText(f.Src("notes.txt"), "text");
  f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
  f.state.SourceFileList.SelectNames({"notes.txt"});
  RenameFiles(f.state, host);
  EXPECT_EQ(f.state.StatusLog.Lines(), (Lines{"Renamed 0 ROMs succesfully"}));
  // The entry is selected, but being neither a ROM nor an archive it is passed over without
  // counting as handled.
  EXPECT_TRUE(host.handled.empty());
}

}  // namespace
}  // namespace kelvra
