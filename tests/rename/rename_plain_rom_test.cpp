/*
 * Runs the renamer over plain ROM files in the source folder, some with a save beside them. The
 * first suite renames in place, the second feeds in database titles that are awkward as file
 * names, the third repacks into a 7z or zip, and the last test sets no choice. Each test writes
 * files through the fixture f, calls Rename and compares the log and what is left on disk. For a
 * repack the ROM goes through a copy in the scratch folder into an archive beside the source,
 * which is deleted only when that archive holds the ROM.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "support/file_size_limit.h"
#include "support/option_printers.h"
#include "support/read_only_folder.h"
#include "support/rename_fixture.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

const std::string kStar = kStarName;                     // NOLINT(cert-err58-cpp): a test constant
// The one alternative given when the plain name is taken; there is no second.
const std::string kStar1 = "Star Harbour Racing.1.NDS";  // NOLINT(cert-err58-cpp): a test constant

// The list is taken by value, so a literal list can be passed and the count line added to it. Logs
// of plain ROMs have no blank line before the count.
Lines Summary(Lines lines, int count) {
  lines.push_back("Renamed " + std::to_string(count) + " ROMs succesfully");
  return lines;
}

// RepackAs ".NDS file" and "Don't repack" both rename a plain ROM in place.
class RenameInPlaceTest : public ::testing::TestWithParam<RepackChoice> {
 protected:
  void SetUp() override { f.host.options.RepackAs = GetParam(); }
  RenameFixture f;
};

TEST_P(RenameInPlaceTest, TheRomTakesItsNewNameAndTheSaveFollows) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteText(f.Src("Game.sav"), "save data");
  // The save is logged ahead of the ROM it belongs to. When the save cannot follow, its line comes
  // after the ROM's instead.
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary({"Found and renamed save file.", "Renamed Game.nds to " + kStar}, 1));
  EXPECT_EQ(f.SourceContent(), (Names{kStar, "Star Harbour Racing.SAV"}));
  EXPECT_EQ(ReadBytes(f.Src(kStar)), BuildRom(StarRom()));
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.SAV")), "save data");
  EXPECT_TRUE(f.ScratchContent().empty()) << "renaming in place never touches the scratch folder";
}

TEST_P(RenameInPlaceTest, TheSaveIsFoundInAnyLetterCase) {
  for (const char* saveName : {"Game.SAV", "Game.sav", "GAME.Sav"}) {
    WriteRom(f.Src("Game.nds"), StarRom());
    WriteText(f.Src(saveName), saveName);
    EXPECT_EQ(f.Rename({"Game.nds"}), Summary({"Found and renamed save file.", "Renamed Game.nds to " + kStar}, 1));
    EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.SAV")), saveName);
    // The three rounds share one fixture. A leftover ROM of the new name would give the next one
    // the .1 form, and a leftover save would take the name the next save needs.
    std::filesystem::remove(f.Src(kStar));
    std::filesystem::remove(f.Src("Star Harbour Racing.SAV"));
  }
}

TEST_P(RenameInPlaceTest, ATakenNameGivesTheOneFormOnceAndTheSavesFollowTheirRoms) {
  // Three copies of one ROM want one name: a.nds takes the plain form, b.nds the .1 form, and
  // c.nds is refused with the .1 name in its log line. Each save holds its ROM's old name, so the
  // contents checked at the end show that no pair was mixed up.
  for (const char* name : {"a.nds", "b.nds", "c.nds"}) {
    WriteRom(f.Src(name), StarRom());
    WriteText(WithExtension(f.Src(name), ".SAV"), name);
  }
  EXPECT_EQ(f.Rename({"a.nds", "b.nds", "c.nds"}),
            Summary({"Found and renamed save file.", "Renamed a.nds to " + kStar, "Found and renamed save file.",
                     "Renamed b.nds to " + kStar1, "Rename unsuccessful, sorry.  Name = " + kStar1,
                     "Save c.SAV left under its name, as its ROM was not renamed"},
                    2));
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing.1.NDS", "Star Harbour Racing.1.SAV", kStar,
                                      "Star Harbour Racing.SAV", "c.SAV", "c.nds"}));
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.SAV")), "a.nds");
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.1.SAV")), "b.nds");
  EXPECT_EQ(ReadText(f.Src("c.SAV")), "c.nds");
}

TEST_P(RenameInPlaceTest, ACorrectNameIsSkippedAndNotCounted) {
  WriteRom(f.Src(kStar), StarRom());
  EXPECT_EQ(f.Rename({kStar}), Summary({"File " + kStar + " is already correctly named, skipping."}, 0));
  EXPECT_EQ(f.SourceContent(), (Names{kStar}));
}

TEST_P(RenameInPlaceTest, ANameThatDiffersInLetterCaseIsANameOfItsOwnHere) {
  // This file system tells the two names apart, so the new name is free.
  WriteRom(f.Src("star harbour racing.nds"), StarRom());
  EXPECT_EQ(f.Rename({"star harbour racing.nds"}), Summary({"Renamed star harbour racing.nds to " + kStar}, 1));
  EXPECT_EQ(f.SourceContent(), (Names{kStar}));
}

TEST_P(RenameInPlaceTest, AReadOnlyRomStaysWithItsSave) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteText(f.Src("Game.SAV"), "mine");
  // The save must not move when its ROM cannot, or the two would no longer share a base name.
  MakeReadOnly(f.Src("Game.nds"));
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary({"Rename unsuccessful, sorry.  Name = " + kStar,
                                             "Save Game.SAV left under its name, as its ROM was not renamed"},
                                            0));
  EXPECT_EQ(f.SourceContent(), (Names{"Game.SAV", "Game.nds"}));
  EXPECT_EQ(ReadBytes(f.Src("Game.nds")), BuildRom(StarRom()));
}

TEST_P(RenameInPlaceTest, ASaveThatCannotFollowIsReportedAndNothingIsReplaced) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteText(f.Src("Game.sav"), "mine");
  // Occupies the name the save would take. The ROM's rename stands and is counted all the same;
  // only the save stays behind, and neither save's text may change.
  WriteText(f.Src("Star Harbour Racing.SAV"), "an older save");
  EXPECT_EQ(
      f.Rename({"Game.nds"}),
      Summary({"Renamed Game.nds to " + kStar, "Save Game.sav could not be renamed to Star Harbour Racing.SAV"}, 1));
  EXPECT_EQ(ReadText(f.Src("Game.sav")), "mine");
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.SAV")), "an older save");
}

TEST_P(RenameInPlaceTest, AnUnknownRomIsLeftAsItIs) {
  RomSpec unknown = StarRom();
  unknown.gameCode = "ZZZE";
  WriteRom(f.Src("Game.nds"), unknown);
  // A file that is no ROM gets the same line as a ROM missing from the database. Both are
  // deselected, while an archive whose ROM is unknown stays selected.
  WriteText(f.Src("junk.nds"), "not a ROM at all");
  EXPECT_EQ(f.Rename({"Game.nds", "junk.nds"}), Summary({"No details found in release database for this rom, sorry",
                                                         "No details found in release database for this rom, sorry"},
                                                        0));
  EXPECT_EQ(f.SourceContent(), (Names{"Game.nds", "junk.nds"}));
  EXPECT_TRUE(f.SelectedNames().empty()) << "plain ROMs are always deselected";
}

TEST_P(RenameInPlaceTest, AReadOnlySourceFolderRefusesEveryRenameAndKeepsEverything) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteText(f.Src("Game.sav"), "save");
  ScopedReadOnlyFolder readOnly(f.source);
  if (!readOnly.Active()) {
    GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
  }
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary({"Rename unsuccessful, sorry.  Name = " + kStar,
                                             "Save Game.sav left under its name, as its ROM was not renamed"},
                                            0));
  EXPECT_EQ(f.SourceContent(), (Names{"Game.nds", "Game.sav"}));
}

INSTANTIATE_TEST_SUITE_P(NdsAndNone, RenameInPlaceTest, ::testing::Values(RepackChoice::Nds, RepackChoice::DontRepack),
                         [](const auto& p) { return p.param == RepackChoice::Nds ? "NdsFile" : "DontRepack"; });

// A title as the release database might give it, with the file name and zip entry expected from
// it. label names the case in the test's name and in failure messages.
struct HostileTitle {
  const char* label;
  std::string title;
  std::string expectedName;  // empty: the file system refuses the name
  std::string entryProblem;  // why the zip's entry keeps the ROM's present name; empty: it takes the new one
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as the
// struct; without it the value would be printed as raw bytes.
void PrintTo(const HostileTitle& c, std::ostream* os) {
  *os << c.label;
}

class RenameHostileTitleTest : public ::testing::TestWithParam<HostileTitle> {};

TEST_P(RenameHostileTitleTest, NeverLeavesTheSourceFolderNorLosesTheRom) {
  for (const RepackChoice repackAs : {RepackChoice::DontRepack, RepackChoice::Zip}) {
    RenameFixture f;
    f.host.options.RepackAs = repackAs;
    // The title goes into the database text as it is. With the empty title the line is just Name=,
    // and the expected file name is then the section key, SPACEGAMEAXYEA3F.NDS.
    f.UseDatabase("[SPACEGAMEAXYEA3F]\nName=" + GetParam().title + "\n");
    WriteRom(f.Src("Game.nds"), StarRom());
    const Lines lines = f.Rename({"Game.nds"});
    const std::string& expected = GetParam().expectedName;
    if (expected.empty()) {
      const std::string tried =
          repackAs == RepackChoice::DontRepack ? GetParam().title + ".NDS" : GetParam().title + ".zip";
      EXPECT_EQ(lines, Summary({"Rename unsuccessful, sorry.  Name = " + tried}, 0)) << repackAs;
      EXPECT_EQ(f.SourceContent(), (Names{"Game.nds"}));
    } else if (repackAs == RepackChoice::DontRepack) {
      EXPECT_EQ(lines, Summary({"Renamed Game.nds to " + expected}, 1));
      EXPECT_EQ(f.SourceContent(), (Names{expected}));
    } else {
      const std::string zip = WithExtension(f.Src(expected), ".zip");
      const std::string& problem = GetParam().entryProblem;
      Lines repacked{"Repacking as Zip file " + zip, "Repacked as Zip file " + zip,
                     DeletedLine(f.Src("Game.nds"), FileNameOf(zip))};
      // The entry name follows a stricter rule than the file name, so ..-..-escape.zip is accepted
      // as a file while its entry stays Game.nds. The line that says so comes before the packing
      // lines.
      if (!problem.empty()) {
        std::string keepLine = "The ROM keeps its name Game.nds inside " + FileNameOf(zip) + ": ";
        keepLine.append(expected).append(" ").append(problem);
        repacked.insert(repacked.begin(), keepLine);
      }
      EXPECT_EQ(lines, Summary(repacked, 1));
      EXPECT_EQ(f.SourceContent(), (Names{FileNameOf(zip)}));
      EXPECT_EQ(EntriesBy7z(zip), (Names{problem.empty() ? expected : "Game.nds"}));
    }
    // The 2 stands for the source and program folders themselves, whose contents the two listings
    // count. A file that escaped beside them would make the left side one larger.
    EXPECT_EQ(ListTree(f.dir.Path()).size(), ListTree(f.source).size() + ListTree(f.dir / "prog").size() + 2)
        << "nothing appears outside the source and program folders";
  }
}

// Slashes and backslashes become dashes, so ../../escape turns into ..-..-escape and stays in the
// folder. The characters * < > | are kept in the file name. The 300 letters exceed the 255 bytes
// that common file systems allow.
INSTANTIATE_TEST_SUITE_P(All, RenameHostileTitleTest,
                         ::testing::Values(HostileTitle{"DotDot", "../../escape", "..-..-escape.NDS",
                                                        "starts with a dot."},
                                           HostileTitle{"Separators", "a/b\\c", "a-b-c.NDS", ""},
                                           HostileTitle{"WindowsOnlyCharacters", "Star*<Wars>|", "Star*<Wars>|.NDS",
                                                        "holds a character other systems cannot unpack."},
                                           HostileTitle{"TooLong", std::string(300, 'x'), "", ""},
                                           HostileTitle{"Empty", "", "SPACEGAMEAXYEA3F.NDS", ""}),
                         [](const auto& p) { return p.param.label; });

// A plain ROM repacked takes its new name inside the new archive too; so does its save beside it.
class RepackPlainRomTest : public ::testing::TestWithParam<RepackChoice> {
 protected:
  void SetUp() override { f.host.options.RepackAs = GetParam(); }
  [[nodiscard]] bool SevenZip() const { return GetParam() == RepackChoice::SevenZip; }
  [[nodiscard]] std::string Target() const {
    return f.Src(SevenZip() ? "Star Harbour Racing.7z" : "Star Harbour Racing.zip");
  }
  [[nodiscard]] Lines Repacked() const {
    const std::string kind = SevenZip() ? "7zip" : "Zip";
    return {"Repacking as " + kind + " file " + Target(), "Repacked as " + kind + " file " + Target()};
  }
  // Expects the source to be Game.nds, so a test with another file name cannot use it. The lines
  // of Repacked() alone serve where packing starts and then fails.
  [[nodiscard]] Lines RepackedAndDeleted() const {
    Lines lines = Repacked();
    lines.push_back(DeletedLine(f.Src("Game.nds"), FileNameOf(Target())));
    return lines;
  }
  RenameFixture f;
};

TEST_P(RepackPlainRomTest, TheArchiveHoldsTheRomUnderItsNewNameAndTheSourceGoes) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteText(f.Src("Game.sav"), "save");
  // The save is not packed: it stays a file of its own, and its line comes last, after the
  // deletion of the source.
  Lines expected = RepackedAndDeleted();
  expected.emplace_back("Save Game.sav renamed to Star Harbour Racing.SAV");
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary(expected, 1));
  Names names{FileNameOf(Target()), "Star Harbour Racing.SAV"};
  // Needed because the order depends on the parameter: .7z comes before .SAV in byte order, .zip
  // after it.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(f.SourceContent(), names);
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.SAV")), "save");
  std::string out;
  EXPECT_EQ(ContentBy7z(Target(), f.dir, &out), (Names{kStar}));
  EXPECT_EQ(ReadBytes(out + "/" + kStar), BuildRom(StarRom()));
  EXPECT_EQ(f.ScratchContent(), (Names{kStar})) << "the copy stays until the next step empties the folder";
}

TEST_P(RepackPlainRomTest, AMixedCaseExtensionIsNotFoundAndTheSourceStays) {
  WriteRom(f.Src("Game.Nds"), StarRom());
  // The repack does not recognise the mixed-case extension, so it gives up before any packing is
  // announced and the source stays.
  EXPECT_EQ(f.Rename({"Game.Nds"}), Summary({SevenZip() ? "Unsuccessful attempt at repacking 7zip file."
                                                        : "Unsuccessful attempt at repacking Zip file."},
                                            0));
  EXPECT_EQ(f.SourceContent(), (Names{"Game.Nds"}));
}

TEST_P(RepackPlainRomTest, AnArchiveOfTheNewNameThatHoldsAnotherRomOfThatNameKeepsItAndTheSourceStays) {
  WriteRom(f.Src("Game.nds"), StarRom());
  WriteArchive(SevenZip() ? ArchiveKind::SevenZip : ArchiveKind::Zip, Target(),
               {FileEntry(kStar, BuildRom(MoonRom()))});
  const Lines lines = f.Rename({"Game.nds"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], Repacked()[0]);
  // An existing 7z is left alone unless it already holds this ROM, whereas a zip can be added to
  // and clashes on the entry name. Hence two wordings with the same end: the target keeps its ROM
  // and the source stays.
  EXPECT_EQ(lines[1], SevenZip() ? "Repacking unsuccessful: " + Target() +
                                       " already exists and was left as it was; the source is kept."
                                 : "Repacking unsuccessful: " + Target() + " already held another " + kStar +
                                       ", which it keeps; the source is kept.");
  EXPECT_EQ(lines[2], "Renamed 0 ROMs succesfully");
  EXPECT_EQ(ReadBytes(f.Src("Game.nds")), BuildRom(StarRom()));
  std::string out;
  EXPECT_EQ(ContentBy7z(Target(), f.dir, &out), (Names{kStar}));
  EXPECT_EQ(ReadBytes(out + "/" + kStar), BuildRom(MoonRom())) << "the archive's own entry is kept";
}

TEST_P(RepackPlainRomTest, AnArchiveOfTheNewNameThatAlreadyHoldsTheRomWillDo) {
  WriteRom(f.Src("Game.nds"), StarRom());
  // The ROM is already there under its new name with the same bytes, so the result counts as a
  // repack and the source goes. The readme must still be listed afterwards, which a 7z written
  // anew would not hold.
  WriteArchive(SevenZip() ? ArchiveKind::SevenZip : ArchiveKind::Zip, Target(),
               {FileEntry(kStar, BuildRom(StarRom())), FileEntry("readme.txt", "hello")});
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary(RepackedAndDeleted(), 1));
  EXPECT_EQ(f.SourceContent(), (Names{FileNameOf(Target())}));
  EXPECT_EQ(ContentBy7z(Target(), f.dir), (Names{kStar, "readme.txt"}));
}

TEST_P(RepackPlainRomTest, APackingThatFailsHalfWayIsTheEntrysFailureAndLeavesTheSource) {
  // It does not compress, so the archive needs the ROM's full size plus headers and outgrows a
  // limit of 64 bytes above the ROM.
  const auto rom = IncompressibleRom(StarRom());
  WriteBytes(f.Src("Game.nds"), rom);
  std::vector<std::uint8_t> existing;
  if (!SevenZip()) {
    // A zip of the new name is added to: it must come through the failure as it was.
    WriteZip(Target(), {FileEntry("extra.bin", IncompressibleRom(MoonRom()))});
    existing = ReadBytes(Target());
  }
  {
    // The copy into the scratch folder fits; the archive, larger, does not.
    ScopedFileSizeLimit limit(rom.size() + 64);
    const Lines lines = f.Rename({"Game.nds"});
    ASSERT_EQ(lines.size(), 4U) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], Repacked()[0]);
    EXPECT_EQ(lines[1], "Error handling Game.nds, skipping file");
    EXPECT_EQ(lines[2].rfind("Reason: Cannot pack " + Target() + ": ", 0), 0U) << lines[2];
    EXPECT_EQ(lines[3], "Renamed 0 ROMs succesfully");
  }
  // An entry that failed stays selected, unlike a ROM that was merely unknown.
  EXPECT_TRUE(f.state.SourceFileList.entries[0].selected);
  EXPECT_EQ(ReadBytes(f.Src("Game.nds")), rom);
  if (SevenZip()) {
    EXPECT_EQ(f.SourceContent(), (Names{"Game.nds"})) << "no archive and no temporary file";
  } else {
    EXPECT_EQ(f.SourceContent(), (Names{"Game.nds", FileNameOf(Target())})) << "no temporary file";
    EXPECT_EQ(ReadBytes(Target()), existing);
  }
}

TEST_P(RepackPlainRomTest, AReadOnlySourceFolderFailsTheEntryWithTheSourceIntact) {
  WriteRom(f.Src("Game.nds"), StarRom());
  ScopedReadOnlyFolder readOnly(f.source);
  if (!readOnly.Active()) {
    GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
  }
  const Lines lines = f.Rename({"Game.nds"});
  ASSERT_GE(lines.size(), 3U) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "Error handling Game.nds, skipping file");
  // Packing first creates another file in the target's folder, so a read-only folder fails at that
  // step, before the source is touched.
  EXPECT_EQ(lines[2], "Reason: Cannot pack " + Target() + ": cannot create a file beside it: Operation not permitted");
  EXPECT_EQ(f.SourceContent(), (Names{"Game.nds"}));
  EXPECT_EQ(ReadBytes(f.Src("Game.nds")), BuildRom(StarRom()));
}

INSTANTIATE_TEST_SUITE_P(SevenZipAndZip, RepackPlainRomTest,
                         ::testing::Values(RepackChoice::SevenZip, RepackChoice::Zip),
                         [](const auto& p) { return p.param == RepackChoice::SevenZip ? "SevenZip" : "Zip"; });

TEST(RenamePlainRomTest, WithoutARepackChoiceTheRomIsOnlyCopiedToTheScratchFolder) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::None;
  WriteRom(f.Src("Game.nds"), StarRom());
  // Nothing but the count is logged. The copy keeps the name Game.nds, whereas a repack leaves it
  // in the scratch folder under the new name.
  EXPECT_EQ(f.Rename({"Game.nds"}), Summary({}, 0));
  EXPECT_EQ(f.SourceContent(), (Names{"Game.nds"}));
  EXPECT_EQ(f.ScratchContent(), (Names{"Game.nds"}));
}

}  // namespace
}  // namespace kelvra
