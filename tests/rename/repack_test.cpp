#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rename/rename_run.h"
#include "state/dry_run.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "util/fs_rules.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// The three operations called on their own, over a scratch folder filled by hand.
class RepackTest : public ::testing::Test {
 protected:
  std::string Scratch(const std::string& name) const { return f.state.TempFolder + "/" + name; }
  Lines LogLines() const { return f.state.StatusLog.Lines(); }

  RenameFixture f;
  RenameRun run{f.state, f.host};
};

TEST_F(RepackTest, AMixedCaseExtensionIsNoRomForAnyOfThem) {
  WriteRom(Scratch("Game.Nds"), StarRom());
  EXPECT_FALSE(run.RepackAsNds(f.source + "/"));
  EXPECT_FALSE(run.RepackAsZip(f.Src("out.zip")));
  EXPECT_FALSE(run.RepackAsSevenZip(f.Src("out.7z")));
  EXPECT_EQ(LogLines(),
            (Lines{"File repacking unsuccessful, no valid NDS file found.",
                   "Unsuccessful attempt at repacking Zip file.", "Unsuccessful attempt at repacking 7zip file."}));
  EXPECT_EQ(run.RenamedCount(), 0);
  EXPECT_TRUE(f.SourceContent().empty());
}

TEST_F(RepackTest, ARomInASubfolderIsFoundAndEachOutputTakesWhatItShould) {
  CreateFolders(Scratch("Game"));
  WriteRom(Scratch("Game/rom.nds"), StarRom());
  WriteText(Scratch("Game/notes.txt"), "beside the ROM");
  WriteText(Scratch("top.txt"), "above the ROM");

  EXPECT_TRUE(run.RepackAsZip(f.Src("out.zip")));
  EXPECT_EQ(ContentBy7z(f.Src("out.zip"), f.dir), (Names{"notes.txt", "rom.nds"}));
  EXPECT_TRUE(run.RepackAsSevenZip(f.Src("out.7z")));
  EXPECT_EQ(ContentBy7z(f.Src("out.7z"), f.dir), (Names{"rom.nds"}));
  EXPECT_TRUE(run.RepackAsNds(f.source + "/"));
  EXPECT_EQ(ReadBytes(f.Src("rom.nds")), BuildRom(StarRom()));

  EXPECT_EQ(LogLines(), (Lines{"Repacking as Zip file " + f.Src("out.zip"), "Repacked as Zip file " + f.Src("out.zip"),
                               "Repacking as 7zip file " + f.Src("out.7z"), "Repacked as 7zip file " + f.Src("out.7z"),
                               "Repacked as NDS file " + f.Src("rom.nds")}));
  EXPECT_EQ(run.RenamedCount(), 3);
  EXPECT_EQ(f.SourceContent(), (Names{"out.7z", "out.zip", "rom.nds"}));
  EXPECT_EQ(ListTree(f.state.TempFolder), (Names{"Game/", "Game/notes.txt", "Game/rom.nds", "top.txt"}))
      << "the operations never empty the scratch folder";
}

TEST_F(RepackTest, AnExistingZipIsAddedToAndKeepsItsEntries) {
  WriteRom(Scratch("rom.nds"), StarRom());
  WriteZip(f.Src("out.zip"), {FileEntry("old.txt", "kept")});
  EXPECT_TRUE(run.RepackAsZip(f.Src("out.zip")));
  std::string out;
  EXPECT_EQ(ContentBy7z(f.Src("out.zip"), f.dir, &out), (Names{"old.txt", "rom.nds"}));
  EXPECT_EQ(ReadText(out + "/old.txt"), "kept");
  ASSERT_EQ(run.PackedContent().size(), 2U);
}

TEST_F(RepackTest, AnotherFileAtTheOutputIsNeverReplaced) {
  WriteRom(Scratch("rom.nds"), StarRom());
  WriteText(f.Src("rom.nds"), "someone else's file");
  WriteSevenZip(f.Src("out.7z"), {FileEntry("other.nds", BuildRom(MoonRom()))});
  const auto archive = ReadBytes(f.Src("out.7z"));

  EXPECT_FALSE(run.RepackAsNds(f.source + "/"));
  EXPECT_FALSE(run.RepackAsSevenZip(f.Src("out.7z")));
  EXPECT_EQ(LogLines(), (Lines{"Repacking unsuccessful: " + f.Src("rom.nds") +
                                   " already exists and holds something else, it was left as it was; the source "
                                   "is kept.",
                               "Repacking as 7zip file " + f.Src("out.7z"),
                               "Repacking unsuccessful: " + f.Src("out.7z") +
                                   " already exists and was left as it was; the source is kept."}));
  EXPECT_EQ(ReadText(f.Src("rom.nds")), "someone else's file");
  EXPECT_EQ(ReadBytes(f.Src("out.7z")), archive);
  EXPECT_EQ(run.RenamedCount(), 0);
}

TEST_F(RepackTest, AZipThatCannotTakeTheRomUnderItsNameIsAFailure) {
  // Hidden files are never packed: the archive is written, but without the ROM.
  WriteRom(Scratch(".nds"), StarRom());
  EXPECT_FALSE(run.RepackAsZip(f.Src("out.zip")));
  EXPECT_EQ(LogLines(),
            (Lines{"Repacking as Zip file " + f.Src("out.zip"),
                   "Repacking unsuccessful: " + f.Src("out.zip") + " does not hold .nds; the source is kept."}));
  EXPECT_EQ(run.RenamedCount(), 0);
}

// A zip repack packs exactly what came from the source: the ROM under its new name and the
// source's other files, never the scratch folder's marker; the dry run says the same.
TEST(ZipRepack, TheZipHoldsExactlyWhatCameFromTheSource) {
  struct Case {
    const char* label;
    const char* source;
    Names entries;
    const char* dryLine;
  };
  const Case cases[] = {
      {"zip with a save and a readme",
       "game.zip",
       {"Star Harbour Racing.NDS", "game.sav", "readme.txt"},
       "would repack game.zip as Star Harbour Racing.zip, deleting game.zip"},
      {"plain ROM", "a.nds", {"a.nds"}, "would repack a.nds as Star Harbour Racing.zip, deleting a.nds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::Zip;
    if (std::string(c.source) == "a.nds") {
      WriteRom(f.Src(c.source), StarRom());
    } else {
      WriteZip(f.Src(c.source), {FileEntry("rom.nds", BuildRom(StarRom())), FileEntry("game.sav", "progress"),
                                 FileEntry("readme.txt", "notes")});
    }
    Lines dryLines;
    DryRun dry([&](const std::string& line) { dryLines.push_back(line); });
    f.state.dryRun = &dry;
    f.Rename({c.source});
    f.state.dryRun = nullptr;
    EXPECT_EQ(dryLines, Lines{c.dryLine});

    const Lines log = f.Rename({c.source});
    const std::string zip = f.Src("Star Harbour Racing.zip");
    EXPECT_EQ(EntriesBy7z(zip), c.entries) << testing::PrintToString(log);
    EXPECT_EQ(f.SourceContent(), Names{"Star Harbour Racing.zip"}) << testing::PrintToString(log);
    EXPECT_TRUE(Exists(f.state.TempFolder + "/" + kScratchMarkerName));
  }
}

}  // namespace
}  // namespace kelvra
