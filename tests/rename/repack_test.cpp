/*
 * Checks repacking at two levels. RepackTest calls the NDS, zip and 7z operations directly on a
 * scratch folder it fills by hand, and looks at their return value, log lines, count and output.
 * The later tests run a whole rename through the fixture: one set cancels while the packer is
 * writing and demands an unchanged source folder, and the last compares a dry run's announcement
 * with the zip that the real run then makes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rename/rename_run.h"
#include "state/dry_run.h"
#include "support/archive_fixtures.h"
#include "support/dat_builder.h"
#include "support/rename_fixture.h"
#include "support/test_host.h"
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
  // The run is built from f's state and host, so f must stay declared before it: members are
  // initialised in the order of their declaration.
  RenameRun run{f.state, f.host};
};

// With no ROM recognised, each operation fails before its "Repacking as" line, which is why the
// log has one line per call and no output file appears.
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

// The zip takes the files of the folder the ROM lies in, so notes.txt goes along and top.txt, one
// level up, does not. The 7z takes the ROM alone, and the NDS output is the ROM itself under the
// name it has in the scratch folder.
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
  // Each operation that succeeds adds one to the count, so three outputs from the same ROM make 3.
  EXPECT_EQ(run.RenamedCount(), 3);
  EXPECT_EQ(f.SourceContent(), (Names{"out.7z", "out.zip", "rom.nds"}));
  EXPECT_EQ(ListTree(f.state.TempFolder), (Names{"Game/", "Game/notes.txt", "Game/rom.nds", "top.txt"}))
      << "the operations never empty the scratch folder";
}

// An existing zip is a valid target, unlike an existing 7z: the ROM is added and the old entry
// must come out with its old text.
TEST_F(RepackTest, AnExistingZipIsAddedToAndKeepsItsEntries) {
  WriteRom(Scratch("rom.nds"), StarRom());
  WriteZip(f.Src("out.zip"), {FileEntry("old.txt", "kept")});
  EXPECT_TRUE(run.RepackAsZip(f.Src("out.zip")));
  std::string out;
  EXPECT_EQ(ContentBy7z(f.Src("out.zip"), f.dir, &out), (Names{"old.txt", "rom.nds"}));
  EXPECT_EQ(ReadText(out + "/old.txt"), "kept");
  // The packed content describes the whole zip after the addition, the entry that was there before
  // included: old.txt and rom.nds make 2.
  ASSERT_EQ(run.PackedContent().size(), 2U);
}

TEST_F(RepackTest, AnotherFileAtTheOutputIsNeverReplaced) {
  WriteRom(Scratch("rom.nds"), StarRom());
  WriteText(f.Src("rom.nds"), "someone else's file");
  WriteSevenZip(f.Src("out.7z"), {FileEntry("other.nds", BuildRom(MoonRom()))});
  // The archive's bytes are taken before the calls so that the comparison at the end shows it was
  // not rewritten, not merely that it still exists.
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
  // This fails later than a scratch folder without a ROM does: the file is accepted by its
  // extension and the start line is logged, and the failure comes from not finding .nds in the
  // zip.
  EXPECT_FALSE(run.RepackAsZip(f.Src("out.zip")));
  EXPECT_EQ(LogLines(),
            (Lines{"Repacking as Zip file " + f.Src("out.zip"),
                   "Repacking unsuccessful: " + f.Src("out.zip") + " does not hold .nds; the source is kept."}));
  EXPECT_EQ(run.RenamedCount(), 0);
}

// Every file of `folder`, hidden ones included, by name with its SHA-1.
std::map<std::string, std::string> FolderHashes(const std::string& folder) {
  // Keyed by name, two snapshots compare equal whatever order the directory is read in, and a file
  // added, lost, renamed or changed makes them differ. Subfolders are not descended into.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = Sha1Hex(ReadBytes(entry.path().string()));
  }
  return files;
}

// Cancels once packing has begun: from the moment a file the folder did not hold at the start
// (the packer's temporary beside its target) appears in it, and from then on.
class CancelWhilePackingHost : public TestHost {
 public:
  // The snapshot reads folder_, not the parameter, which has been moved from by then. This relies
  // on folder_ being declared before before_.
  explicit CancelWhilePackingHost(std::string folder) : folder_(std::move(folder)), before_(FolderHashes(folder_)) {}
  bool CancelRequested() override {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      // Once set, the flag stays set, even when the packer removes its temporary file and the
      // folder looks as it did at the start.
      cancelled_ = cancelled_ || before_.count(entry.path().filename().string()) == 0;
    }
    return cancelled_;
  }

 private:
  std::string folder_;
  std::map<std::string, std::string> before_;
  bool cancelled_ = false;
};

// One way to reach the packer: which format is written, what the ROM comes from, and whether the
// target name is already taken.
struct CancelCase {
  RepackChoice repack;
  bool fromArchive;           // a zip holding the ROM, else the ROM itself
  bool targetExists = false;  // a zip of the target's name is there, to be added to
};

// GoogleTest finds this overload by the type's namespace and uses it to show the parameter in a
// failure, in place of raw bytes.
void PrintTo(const CancelCase& c, std::ostream* out) {
  *out << (c.repack == RepackChoice::Zip ? "zip" : "7z") << (c.fromArchive ? " from a zip" : " from a plain ROM")
       << (c.targetExists ? " into an existing zip" : "");
}

class RepackCancelTest : public ::testing::TestWithParam<CancelCase> {};

// A cancel while the packer writes: no output, the source and its folder as they were, the
// scratch folder empty, the run stopped with the lines of a cancelled run.
TEST_P(RepackCancelTest, ACancelWhilePackingLeavesTheSourceAndTheFolderAsTheyWere) {
  const CancelCase& c = GetParam();
  RenameFixture f;
  const std::string source = c.fromArchive ? "a.zip" : "a.nds";
  if (c.fromArchive) {
    WriteZip(f.Src(source), {FileEntry("a.nds", IncompressibleRom(StarRom())), FileEntry("readme.txt", "hi")});
  } else {
    WriteBytes(f.Src(source), IncompressibleRom(StarRom()));
  }
  WriteRom(f.Src("b.nds"), MoonRom());  // after it in the list: not taken up any more
  if (c.targetExists) {
    WriteZip(f.Src("Star Harbour Racing.zip"), {FileEntry("notes.txt", "the user's")});
  }
  // Both this snapshot and the host's own must come after the last file is written. An existing
  // target zip is then part of them, so its name does not trigger the cancel; only a new name in
  // the folder does.
  const auto before = FolderHashes(f.source);
  CancelWhilePackingHost host(f.source);
  host.options.RepackAs = c.repack;
  f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
  // An existing target zip is left out of the selection, so the run meets it as a target and not
  // as an entry.
  f.state.SourceFileList.SelectNames({source, "b.nds"});

  RenameFiles(f.state, host);

  const std::string kind = c.repack == RepackChoice::Zip ? "Zip" : "7zip";
  const std::string target =
      f.Src(std::string("Star Harbour Racing") + (c.repack == RepackChoice::Zip ? ".zip" : ".7z"));
  // The expected log depends on the source: a plain ROM gives 4 lines, while an archive adds the
  // two extraction lines in front and an empty line after its own messages, 7 in all.
  Lines expected;
  if (c.fromArchive) {
    expected = {"Extracting archive a.zip", "Extracted..."};
  }
  expected.insert(expected.end(), {"Repacking as " + kind + " file " + target,
                                   "Repacking cancelled: " + source + " was left as it was"});
  if (c.fromArchive) {
    expected.emplace_back("");
  }
  expected.insert(expected.end(),
                  {"Run cancelled: the remaining files were not processed.", "Renamed 0 ROMs succesfully"});
  EXPECT_EQ(f.state.StatusLog.Lines(), expected);
  EXPECT_EQ(FolderHashes(f.source), before);
  // The folder is read directly so that the marker file shows: it must survive the clean-up, and
  // nothing else may.
  std::vector<std::string> scratch;
  for (const auto& entry : std::filesystem::directory_iterator(f.state.TempFolder)) {
    scratch.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(scratch, (Names{kScratchMarkerName}));
  // The cancelled source is no longer selected although nothing became of it; the entry that was
  // not reached still is.
  EXPECT_EQ(f.SelectedNames(), (Names{"b.nds"}));
}

INSTANTIATE_TEST_SUITE_P(ZipAnd7z, RepackCancelTest,
                         ::testing::Values(CancelCase{RepackChoice::Zip, false},
                                           CancelCase{RepackChoice::SevenZip, false},
                                           CancelCase{RepackChoice::Zip, true},
                                           CancelCase{RepackChoice::SevenZip, true},
                                           CancelCase{RepackChoice::Zip, false, true}),
                         [](const ::testing::TestParamInfo<CancelCase>& param) {
                           // GoogleTest requires these names to be unique and free of spaces. The
                           // last case, a plain ROM into an existing zip, becomes
                           // ZipFromAPlainRomIntoAnExistingZip.
                           const CancelCase& c = param.param;
                           return std::string(c.repack == RepackChoice::Zip ? "Zip" : "SevenZip") +
                                  (c.fromArchive ? "FromAZip" : "FromAPlainRom") +
                                  (c.targetExists ? "IntoAnExistingZip" : "");
                         });

// A zip repack packs exactly what came from the source: the ROM under its new name and the
// source's other files, never the scratch folder's marker; the dry run says the same.
TEST(ZipRepack, TheZipHoldsExactlyWhatCameFromTheSource) {
  // The names in entries are in sorted order, and dryLine is the single line the dry run must
  // report for the source.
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
      {"plain ROM",
       "a.nds",
       {"Star Harbour Racing.NDS"},
       "would repack a.nds as Star Harbour Racing.zip, deleting a.nds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::Zip;
    // The conversion makes this a comparison of text; two const char pointers would be compared by
    // address.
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
    // The pointer must be cleared before the second call, or that would be a dry run again. The
    // second call also needs the source to be there still, so it fails if the dry run touched it.
    f.state.dryRun = nullptr;
    EXPECT_EQ(dryLines, Lines{c.dryLine});

    const Lines log = f.Rename({c.source});
    const std::string zip = f.Src("Star Harbour Racing.zip");
    EXPECT_EQ(EntriesBy7z(zip), c.entries) << testing::PrintToString(log);
    EXPECT_EQ(f.SourceContent(), Names{"Star Harbour Racing.zip"}) << testing::PrintToString(log);
    // The marker lies in the same scratch folder the zip is packed from, so its absence from the
    // entries above means it was left out, not that it was gone.
    EXPECT_TRUE(Exists(f.state.TempFolder + "/" + kScratchMarkerName));
  }
}

}  // namespace
}  // namespace kelvra
