/*
 * Runs the renamer over archives that hold a ROM and compares its log, the source folder and the
 * selection with what is expected. The parameterized tests run for zip, RAR and 7z: each writes an
 * archive into the fixture's source folder, sets RepackAs, calls Rename and looks at what is left
 * on disk. The tests after them cover archives repacked into their own path, damaged ones and
 * clashes with an existing zip. Where the output lacks a ROM or file of the source, or part of the
 * source could not be unpacked, the source stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_error.h"
#include "support/archive_fixtures.h"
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

const std::string kStar = kStarName;  // NOLINT(cert-err58-cpp): a test constant

Lines Join(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Compared with the log letter for letter, so the spelling here has to follow the renamer's own
// text.
std::string Summary(int count) {
  return "Renamed " + std::to_string(count) + " ROMs succesfully";
}

// The archive kind decides the extension and so the file names expected in the log. The usual
// source is "game" plus that extension; tests that need another name call WriteArchive themselves
// and pass that name to Unpacking.
class RenameInArchiveTest : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  [[nodiscard]] std::string Ext() const { return ExtensionOf(GetParam()); }
  [[nodiscard]] std::string ArchiveName() const { return "game" + Ext(); }
  [[nodiscard]] Lines Unpacking(const std::string& name) const {
    return {"Extracting archive " + name, "Extracted..."};
  }
  [[nodiscard]] Lines Unpacking() const { return Unpacking(ArchiveName()); }
  // The ROM's name as a ROM file: a RAR's ROM copied out keeps the name it had there. Inside a
  // new archive it takes the new name from every kind.
  [[nodiscard]] std::string RomFileName(const std::string& oldName) const {
    return GetParam() == ArchiveKind::Rar ? oldName : kStar;
  }
  void Write(RenameFixture& f, const std::vector<FixtureEntry>& entries) const {
    WriteArchive(GetParam(), f.Src(ArchiveName()), entries);
  }
};

// The ROM lies in a subfolder, which shows that it is searched for below the top level. Its title
// names the archive, which keeps its own extension: game.zip becomes Star Harbour Racing.zip.
// Equal bytes before and after show that the archive was moved and not packed anew.
TEST_P(RenameInArchiveTest, DontRepackRenamesTheArchiveItself) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::DontRepack;
  Write(f, {FolderEntry("Game"), FileEntry("Game/rom.nds", BuildRom(StarRom())), FileEntry("readme.txt", "hi")});
  const auto bytes = ReadBytes(f.Src(ArchiveName()));
  EXPECT_EQ(f.Rename({ArchiveName()}),
            Join(Unpacking(), {"Renamed from " + ArchiveName() + " to Star Harbour Racing" + Ext(), "", Summary(1)}));
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing" + Ext()}));
  EXPECT_EQ(ReadBytes(f.Src("Star Harbour Racing" + Ext())), bytes);
  EXPECT_TRUE(f.ScratchContent().empty());
  EXPECT_TRUE(f.SelectedNames().empty());
}

TEST_P(RenameInArchiveTest, ARefusedArchiveRenameIsReportedAndNotCounted) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::DontRepack;
  Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
  // Takes the very name the archive would get, extension included, so the rename has to be
  // refused. Both files must survive, and the count stays 0.
  WriteText(f.Src("Star Harbour Racing" + Ext()), "someone else's file");
  EXPECT_EQ(f.Rename({ArchiveName()}),
            Join(Unpacking(), {"Could not rename " + ArchiveName() + " to Star Harbour Racing" + Ext() +
                                   ", the archive keeps its name.",
                               "", Summary(0)}));
  EXPECT_EQ(ReadText(f.Src("Star Harbour Racing" + Ext())), "someone else's file");
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing" + Ext(), ArchiveName()}));
}

TEST_P(RenameInArchiveTest, InAReadOnlySourceFolderTheArchiveKeepsItsName) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::DontRepack;
  Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
  // Set up after the archive is written, since nothing can be created in the folder once it is
  // read-only. Declared after the fixture, it is also destroyed before it.
  ScopedReadOnlyFolder readOnly(f.source);
  if (!readOnly.Active()) {
    GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
  }
  EXPECT_EQ(f.Rename({ArchiveName()}),
            Join(Unpacking(), {"Could not rename " + ArchiveName() + " to Star Harbour Racing" + Ext() +
                                   ", the archive keeps its name.",
                               "", Summary(0)}));
  EXPECT_EQ(f.SourceContent(), (Names{ArchiveName()}));
}

TEST_P(RenameInArchiveTest, ANameTheFileSystemRefusesLeavesTheArchiveAsItIs) {
  // With an extension this makes a name of 303 or 304 characters, above the 255 bytes that common
  // file systems allow for one name. The title has no special character, so its length alone gets
  // it refused.
  const std::string title(300, 'x');
  for (const RepackChoice repackAs :
       {RepackChoice::SevenZip, RepackChoice::Zip, RepackChoice::Nds, RepackChoice::DontRepack}) {
    SCOPED_TRACE(repackAs);
    RenameFixture f;
    f.host.options.RepackAs = repackAs;
    f.UseDatabase("[SPACEGAMEAXYEA3F]\nName=" + title + "\n");
    Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
    const auto bytes = ReadBytes(f.Src(ArchiveName()));
    const Lines lines = f.Rename({ArchiveName()});
    if (repackAs == RepackChoice::Nds && GetParam() == ArchiveKind::Rar) {
      // The RAR step keeps the ROM's own name, which the file system takes.
      ASSERT_EQ(lines.size(), 6U);
      // The six lines are two for unpacking, the repacked file, the deletion, a blank line and the
      // summary. The archive is gone at the end, so this round skips the checks that expect it
      // unchanged.
      EXPECT_EQ(lines[2], "Repacked as NDS file " + f.Src("rom.nds"));
      EXPECT_EQ(lines[3], DeletedLine(f.Src(ArchiveName()), "rom.nds"));
      continue;
    }
    // Two unpacking lines, the refusal, a blank line and the summary. No "Repacking as" line is
    // among them, so the refusal comes before any packing is announced.
    ASSERT_EQ(lines.size(), 5U);
    if (repackAs == RepackChoice::DontRepack) {
      EXPECT_EQ(lines[2],
                "Could not rename " + ArchiveName() + " to " + title + Ext() + ", the archive keeps its name.");
    } else {
      const char* written = repackAs == RepackChoice::SevenZip ? ".7z"
                            : repackAs == RepackChoice::Zip    ? ".zip"
                                                               : ".NDS";
      EXPECT_EQ(lines[2], "Rename unsuccessful, sorry.  Name = " + title + written);
    }
    EXPECT_EQ(lines.back(), Summary(0));
    EXPECT_EQ(f.SourceContent(), (Names{ArchiveName()}));
    EXPECT_EQ(ReadBytes(f.Src(ArchiveName())), bytes);
  }
}

TEST_P(RenameInArchiveTest, AnArchiveThatAlreadyHasTheNameIsSkipped) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::DontRepack;
  const std::string name = "Star Harbour Racing" + Ext();
  WriteArchive(GetParam(), f.Src(name), {FileEntry("rom.nds", BuildRom(StarRom()))});
  EXPECT_EQ(f.Rename({name}),
            Join(Unpacking(name), {"File " + name + " is already correctly named, skipping.", "", Summary(0)}));
  EXPECT_EQ(f.SourceContent(), (Names{name}));
}

TEST_P(RenameInArchiveTest, EachRepackWritesItsOutputAndTheSourceGoesOnlyWhenItHoldsEveryFile) {
  // kind is the word the log uses for the format, and output is the file expected. The NDS case
  // leaves output empty, because its name depends on the source kind and comes from RomFileName.
  struct Case {
    RepackChoice repackAs;
    const char* kind;
    const char* output;
  };
  for (const Case& c :
       {Case{RepackChoice::SevenZip, "7zip", "Star Harbour Racing.7z"},
        Case{RepackChoice::Zip, "Zip", "Star Harbour Racing.zip"}, Case{RepackChoice::Nds, "NDS", ""}}) {
    SCOPED_TRACE(c.repackAs);
    RenameFixture f;
    f.host.options.RepackAs = c.repackAs;
    Write(f, {FileEntry("rom.nds", BuildRom(StarRom())), FileEntry("readme.txt", "hi")});
    const Lines lines = f.Rename({ArchiveName()});
    // Only the zip takes the readme along; beside a 7z or a ROM file the source keeps it.
    const auto kept = [&](const std::string& output) {
      return "Kept " + ArchiveName() + ": " + output + " does not hold its file readme.txt.";
    };
    // The expected names must be in the listing's order, which changes with the archive kind. For
    // a RAR repacked as a ROM file, rom.nds and game.rar become game.rar, rom.nds.
    const auto sorted = [](Names names) {
      std::sort(names.begin(), names.end());
      return names;
    };
    if (c.repackAs == RepackChoice::Nds) {
      // A ROM file is written without a "Repacking as" line before it, so this log is one line
      // shorter than that of an archive.
      const std::string out = f.Src(RomFileName("rom.nds"));
      EXPECT_EQ(lines,
                Join(Unpacking(), {"Repacked as NDS file " + out, kept(RomFileName("rom.nds")), "", Summary(1)}));
      EXPECT_EQ(f.SourceContent(), sorted({RomFileName("rom.nds"), ArchiveName()}));
      EXPECT_EQ(ReadBytes(out), BuildRom(StarRom()));
    } else {
      const std::string target = f.Src(c.output);
      const bool zip = c.repackAs == RepackChoice::Zip;
      // The count is 1 whether the source is deleted or kept: it tells that the repack succeeded,
      // while the fate of the source depends on what the output holds.
      EXPECT_EQ(lines, Join(Unpacking(),
                            {std::string("Repacking as ") + c.kind + " file " + target,
                             std::string("Repacked as ") + c.kind + " file " + target,
                             zip ? DeletedLine(f.Src(ArchiveName()), c.output) : kept(c.output), "", Summary(1)}));
      EXPECT_EQ(f.SourceContent(), zip ? Names{c.output} : sorted({c.output, ArchiveName()}));
      std::string out;
      const Names content = ContentBy7z(target, f.dir, &out);
      // A zip takes whatever lay beside the ROM; a 7z archive the ROM alone.
      if (c.repackAs == RepackChoice::Zip) {
        Names expected{kStar, "readme.txt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(content, expected);
      } else {
        EXPECT_EQ(content, (Names{kStar}));
      }
      EXPECT_EQ(ReadBytes(JoinPath(out, kStar)), BuildRom(StarRom()));
    }
    EXPECT_TRUE(f.ScratchContent().empty());
  }
}

TEST_P(RenameInArchiveTest, AnArchiveWithoutARomOrWithAnUnknownOneStaysSelectedAndUntouched) {
  // ZZZE gives the ROM a key that has no entry in the fixture's database, so it is found as a ROM
  // but not as a release.
  RomSpec unknown = StarRom();
  unknown.gameCode = "ZZZE";
  struct Case {
    std::vector<FixtureEntry> entries;
    const char* line;
  };
  // The second case holds a proper ROM that fails on its name alone: the mixed-case extension .Nds
  // is not recognised when the unpacked files are searched.
  const std::vector<Case> cases = {
      {{FileEntry("readme.txt", "no ROM here")}, "No valid ROM in archive"},
      {{FileEntry("Rom.Nds", BuildRom(StarRom()))}, "No valid ROM in archive"},
      {{FileEntry("rom.nds", BuildRom(unknown))}, "No details found in database for this ROM, cannot rename, sorry."},
  };
  for (const RepackChoice repackAs : {RepackChoice::SevenZip, RepackChoice::DontRepack}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      RenameFixture f;
      f.host.options.RepackAs = repackAs;
      Write(f, c.entries);
      const auto bytes = ReadBytes(f.Src(ArchiveName()));
      // No blank line comes before the summary here, unlike the logs of entries that get past the
      // database lookup. The entry also stays selected, whereas one without a repack choice is
      // deselected.
      EXPECT_EQ(f.Rename({ArchiveName()}), Join(Unpacking(), {c.line, Summary(0)}));
      EXPECT_EQ(f.SelectedNames(), (Names{ArchiveName()}));
      EXPECT_EQ(f.SourceContent(), (Names{ArchiveName()}));
      EXPECT_EQ(ReadBytes(f.Src(ArchiveName())), bytes);
      EXPECT_TRUE(f.ScratchContent().empty());
    }
  }
}

TEST_P(RenameInArchiveTest, WithoutARepackChoiceNothingIsWritten) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::None;
  Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
  // The archive is still unpacked, but no step follows. The scratch folder is emptied again and
  // the entry is deselected, although nothing was renamed.
  EXPECT_EQ(f.Rename({ArchiveName()}), Join(Unpacking(), {"", Summary(0)}));
  EXPECT_EQ(f.SourceContent(), (Names{ArchiveName()}));
  EXPECT_TRUE(f.ScratchContent().empty());
  EXPECT_TRUE(f.SelectedNames().empty());
}

TEST_P(RenameInArchiveTest, ARomFileOfTheNewNameIsNeverReplacedByAnotherRom) {
  for (const bool identical : {false, true}) {
    SCOPED_TRACE(identical);
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::Nds;
    Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
    // The path the output would take is filled beforehand: rom.nds for a RAR, the new name for the
    // other kinds. With MoonRom() in it the round is a real clash; with StarRom() the work is
    // already done.
    const std::string out = f.Src(RomFileName("rom.nds"));
    const auto present = identical ? BuildRom(StarRom()) : BuildRom(MoonRom());
    WriteBytes(out, present);
    const Lines lines = f.Rename({ArchiveName()});
    if (identical) {
      // It already is this ROM: the output holds it, so the source may go.
      EXPECT_EQ(lines, Join(Unpacking(), {"Repacked as NDS file " + out,
                                          DeletedLine(f.Src(ArchiveName()), RomFileName("rom.nds")), "", Summary(1)}));
      EXPECT_EQ(f.SourceContent(), (Names{RomFileName("rom.nds")}));
    } else {
      EXPECT_EQ(lines, Join(Unpacking(), {"Repacking unsuccessful: " + out +
                                              " already exists and holds something else, it was left as it was; "
                                              "the source is kept.",
                                          "", Summary(0)}));
      EXPECT_EQ(f.SourceContent().size(), 2U);
    }
    EXPECT_EQ(ReadBytes(out), present);
  }
}

TEST_P(RenameInArchiveTest, AnArchiveWithTwoRomsGoesOnlyWhenTheOutputHoldsBoth) {
  // Two dumps of one release; which one is found first depends on the folder's order.
  RomSpec second = StarRom();
  // Only the fill byte is changed, so both ROMs lead to the same release and new name while their
  // bytes differ. Treating them as one would lose a dump.
  second.fill = 0x00;
  for (const RepackChoice repackAs : {RepackChoice::SevenZip, RepackChoice::Zip, RepackChoice::Nds}) {
    SCOPED_TRACE(repackAs);
    RenameFixture f;
    f.host.options.RepackAs = repackAs;
    Write(f, {FileEntry("a.nds", BuildRom(StarRom())), FileEntry("b.nds", BuildRom(second))});
    const auto bytes = ReadBytes(f.Src(ArchiveName()));
    const Lines lines = f.Rename({ArchiveName()});
    // The lines are read from the end, since a repack to NDS logs one line fewer than the archives
    // do. The last three are the verdict on the source, a blank line and the summary; the zip
    // branch also reads the fourth from the end, hence the minimum.
    ASSERT_GE(lines.size(), 4U);
    const std::string& verdict = lines[lines.size() - 3];
    if (repackAs == RepackChoice::Zip) {
      EXPECT_TRUE(lines[lines.size() - 4].starts_with("Repacked as Zip file ")) << lines[lines.size() - 4];
      EXPECT_EQ(verdict, DeletedLine(f.Src(ArchiveName()), "Star Harbour Racing.zip"));
      EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing.zip"}));
      EXPECT_EQ(ContentBy7z(f.Src("Star Harbour Racing.zip"), f.dir).size(), 2U);
    } else {
      EXPECT_TRUE(verdict.starts_with("Kept " + ArchiveName() + ": ")) << verdict;
      EXPECT_TRUE(verdict.find(" does not hold its ROM ") != std::string::npos) << verdict;
      EXPECT_EQ(ReadBytes(f.Src(ArchiveName())), bytes);
      EXPECT_EQ(f.SourceContent().size(), 2U);
    }
    EXPECT_EQ(lines.back(), Summary(1)) << "the repack itself succeeded";
  }
}

// A new name that another system could not unpack as an entry is not given to the ROM inside
// the new archive: it keeps the name it had, and a line says why.
TEST_P(RenameInArchiveTest, ANameNoArchiveEntryShouldHaveLeavesTheRomItsNameInside) {
  for (const auto& [repackAs, kind, extension] :
       {std::tuple{RepackChoice::Zip, "Zip", ".zip"}, std::tuple{RepackChoice::SevenZip, "7zip", ".7z"}}) {
    SCOPED_TRACE(kind);
    RenameFixture f;
    f.host.options.RepackAs = repackAs;
    f.UseDatabase("[SPACEGAMEAXYEA3F]\nName=Star*<Wars>|\n");
    Write(f, {FileEntry("rom.nds", BuildRom(StarRom()))});
    const std::string target = f.Src(std::string("Star*<Wars>|") + extension);
    EXPECT_EQ(f.Rename({ArchiveName()}),
              Join(Unpacking(), {"The ROM keeps its name rom.nds inside " + FileNameOf(target) +
                                     ": Star*<Wars>|.NDS holds a character other systems cannot unpack.",
                                 std::string("Repacking as ") + kind + " file " + target,
                                 std::string("Repacked as ") + kind + " file " + target,
                                 DeletedLine(f.Src(ArchiveName()), FileNameOf(target)), "", Summary(1)}));
    EXPECT_EQ(EntriesBy7z(target), (Names{"rom.nds"}));
    EXPECT_EQ(f.SourceContent(), (Names{FileNameOf(target)}));
  }
}

TEST_P(RenameInArchiveTest, ANestedArchiveIsUnpackedAndRepacked) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::Zip;
  const std::string inner = f.dir / "inner.7z";
  WriteSevenZip(inner, {FileEntry("rom.nds", BuildRom(StarRom()))});
  Write(f, {FileEntry("inner.7z", ReadBytes(inner))});
  const std::string target = f.Src("Star Harbour Racing.zip");
  // "Extracted..." is logged once, after the inner archive too is done. The source may go although
  // inner.7z is not in the output, because its ROM is.
  EXPECT_EQ(f.Rename({ArchiveName()}),
            Join({"Extracting archive " + ArchiveName(), "Found archive inner.7z in archive, unpacking it now.",
                  "Extracted...", "Repacking as Zip file " + target, "Repacked as Zip file " + target,
                  DeletedLine(f.Src(ArchiveName()), "Star Harbour Racing.zip")},
                 {"", Summary(1)}));
  EXPECT_EQ(ContentBy7z(target, f.dir), (Names{kStar}));
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing.zip"}));
}

TEST_P(RenameInArchiveTest, TheLastExtensionDecides) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::DontRepack;
  // A name with two extensions, such as game.nds.zip, is handled as an archive and not as a ROM.
  // Both are dropped from the new name and the archive's own is put back.
  const std::string name = std::string("game.nds") + Ext();
  WriteArchive(GetParam(), f.Src(name), {FileEntry("rom.nds", BuildRom(StarRom()))});
  EXPECT_EQ(f.Rename({name}),
            Join(Unpacking(name), {"Renamed from " + name + " to Star Harbour Racing" + Ext(), "", Summary(1)}));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RenameInArchiveTest,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip),
                         [](const auto& param) { return KindName(param.param); });

// Repacking an archive that already bears its new name writes into it.
TEST(RenameInArchiveOwnPathTest, AZipRepackedIntoItselfKeepsWhatItHeldAndStays) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::Zip;
  const std::string zip = f.Src("Star Harbour Racing.zip");
  WriteZip(zip, {FileEntry("rom.nds", BuildRom(StarRom()))});
  // Source and output are one file, so the log must have no deletion line: deleting the source
  // would delete the result.
  EXPECT_EQ(f.Rename({"Star Harbour Racing.zip"}),
            (Lines{"Extracting archive Star Harbour Racing.zip", "Extracted...", "Repacking as Zip file " + zip,
                   "Repacked as Zip file " + zip, "", Summary(1)}));
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing.zip"}));
  // A zip is added to: the ROM goes in under its new name and the old entry remains, so both names
  // are listed.
  EXPECT_EQ(ContentBy7z(zip, f.dir), (Names{kStar, "rom.nds"}));
}

TEST(RenameInArchiveOwnPathTest, A7zRepackedIntoItselfHoldsTheRomAloneAndStays) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::SevenZip;
  const std::string archive = f.Src("Star Harbour Racing.7z");
  WriteSevenZip(archive, {FileEntry("rom.nds", BuildRom(StarRom()))});
  EXPECT_EQ(f.Rename({"Star Harbour Racing.7z"}),
            (Lines{"Extracting archive Star Harbour Racing.7z", "Extracted...", "Repacking as 7zip file " + archive,
                   "Repacked as 7zip file " + archive, "", Summary(1)}));
  std::string out;
  // A 7z is written anew with the ROM alone, so rom.nds is gone and just the new name is left.
  EXPECT_EQ(ContentBy7z(archive, f.dir, &out), (Names{kStar}));
  EXPECT_EQ(ReadBytes(JoinPath(out, kStar)), BuildRom(StarRom()));
}

TEST(RenameInArchiveOwnPathTest, A7zThatHoldsMoreThanItsRomIsNotRewrittenInPlace) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::SevenZip;
  const std::string archive = f.Src("Star Harbour Racing.7z");
  // The readme would be lost, since a 7z output takes the ROM alone. The refusal has to come
  // before packing starts, so that the archive keeps its bytes.
  WriteSevenZip(archive, {FileEntry("rom.nds", BuildRom(StarRom())), FileEntry("readme.txt", "hi")});
  const auto bytes = ReadBytes(archive);
  const std::string refusal =
      "Not repacked: Star Harbour Racing.7z holds a save, other files or files that cannot be checked, which "
      "repacking it into itself would lose.";
  EXPECT_EQ(f.Rename({"Star Harbour Racing.7z"}),
            (Lines{"Extracting archive Star Harbour Racing.7z", "Extracted...", refusal, "", Summary(0)}));
  EXPECT_EQ(ReadBytes(archive), bytes);
  EXPECT_EQ(ContentBy7z(archive, f.dir), (Names{"readme.txt", "rom.nds"}));
}

TEST(RenameInArchiveOwnPathTest, A7zWithTwoRomsIsNotRepackedIntoItself) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::SevenZip;
  const std::string archive = f.Src("Star Harbour Racing.7z");
  RomSpec second = StarRom();
  // With another fill, b.nds is a ROM of its own. The output would hold one of the two, and as it
  // replaces the source, the other would be gone.
  second.fill = 0x00;
  WriteSevenZip(archive, {FileEntry("a.nds", BuildRom(StarRom())), FileEntry("b.nds", BuildRom(second))});
  const auto bytes = ReadBytes(archive);
  const std::string refusal =
      "Not repacked: Star Harbour Racing.7z holds more than one ROM or files that could not be unpacked, which "
      "repacking it would lose.";
  EXPECT_EQ(f.Rename({"Star Harbour Racing.7z"}),
            (Lines{"Extracting archive Star Harbour Racing.7z", "Extracted...", refusal, "", Summary(0)}));
  EXPECT_EQ(ReadBytes(archive), bytes);
}

TEST(RenameInArchiveOwnPathTest, APackingIntoItselfThatFailsHalfWayLeavesTheArchiveAsItWas) {
  for (const RepackChoice repackAs : {RepackChoice::SevenZip, RepackChoice::Zip}) {
    SCOPED_TRACE(repackAs);
    RenameFixture f;
    f.host.options.RepackAs = repackAs;
    const std::string name = repackAs == RepackChoice::SevenZip ? "Star Harbour Racing.7z" : "Star Harbour Racing.zip";
    // Data that does not compress keeps the archive larger than the ROM. For a zip, the headers
    // for one entry of the new name already take 30 + 23 + 46 + 23 + 22 = 144 bytes, more than the
    // 64 that the limit below allows on top of the ROM.
    const auto rom = IncompressibleRom(StarRom());
    WriteArchive(repackAs == RepackChoice::SevenZip ? ArchiveKind::SevenZip : ArchiveKind::Zip, f.Src(name),
                 {FileEntry("rom.nds", rom)});
    const auto bytes = ReadBytes(f.Src(name));
    {
      // The unpacked ROM fits; the new archive does not.
      ScopedFileSizeLimit limit(rom.size() + 64);
      const Lines lines = f.Rename({name});
      ASSERT_GE(lines.size(), 3U) << ::testing::PrintToString(lines);
      // A failed entry ends the log with the error, its reason and the summary, without a blank
      // line between them.
      EXPECT_EQ(lines[lines.size() - 3], "Error handling " + name + ", skipping file");
      // rfind with position 0 asks whether the line starts with this text. The cause after the
      // colon is left open, as its wording can differ between the two formats.
      EXPECT_EQ(lines[lines.size() - 2].rfind("Reason: Cannot pack " + f.Src(name) + ": ", 0), 0U)
          << lines[lines.size() - 2];
      EXPECT_TRUE(f.state.SourceFileList.entries[0].selected);
    }
    // The limit has ended with the block above. Unchanged bytes show that the old archive was not
    // overwritten before the new one was complete.
    EXPECT_EQ(ReadBytes(f.Src(name)), bytes);
    EXPECT_EQ(f.SourceContent(), (Names{name})) << "no temporary file is left";
  }
}

TEST(RenameInArchiveFaultTest, AZipOfTheNewNameThatHoldsAnotherRomOfThatNameKeepsTheSource) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::Zip;
  WriteZip(f.Src("game.zip"), {FileEntry("rom.nds", BuildRom(StarRom()))});
  const std::string target = f.Src("Star Harbour Racing.zip");
  // The entry in the target bears the ROM's new name but holds another ROM. The zip keeps its own
  // entry, and as the output then lacks the source's ROM, the source stays and the count is 0.
  WriteZip(target, {FileEntry(kStar, BuildRom(MoonRom()))});
  EXPECT_EQ(f.Rename({"game.zip"}),
            (Lines{"Extracting archive game.zip", "Extracted...", "Repacking as Zip file " + target,
                   "Repacking unsuccessful: " + target + " already held another " + kStar +
                       ", which it keeps; the source is kept.",
                   "", Summary(0)}));
  EXPECT_EQ(f.SourceContent(), (Names{"Star Harbour Racing.zip", "game.zip"}));
  std::string out;
  EXPECT_EQ(ContentBy7z(target, f.dir, &out), (Names{kStar}));
  EXPECT_EQ(ReadBytes(out + "/" + kStar), BuildRom(MoonRom()));
}

TEST(RenameInArchiveFaultTest, AZipThatFailsHalfWayIsSkippedAndStays) {
  RenameFixture f;
  f.host.options.RepackAs = RepackChoice::Zip;
  // broken.bin has 100 bytes of data but claims 5000, so its data ends too soon. The ROM before it
  // is intact, yet one unreadable entry is enough for the whole zip to be skipped, without an
  // "Extracted..." line.
  const auto zip = BuildStoredZip(
      {{"rom.nds", BuildRom(StarRom()), std::nullopt}, {"broken.bin", std::vector<std::uint8_t>(100, 7), 5000}});
  WriteBytes(f.Src("game.zip"), zip);
  EXPECT_EQ(f.Rename({"game.zip"}), (Lines{"Extracting archive game.zip", "Error handling game.zip, skipping file",
                                           "Reason: Cannot unpack " + f.Src("game.zip") +
                                               ": entry \"broken.bin\" cannot be read: Truncated ZIP file data",
                                           Summary(0)}));
  EXPECT_EQ(ReadBytes(f.Src("game.zip")), zip);
  EXPECT_EQ(f.SourceContent(), (Names{"game.zip"}));
}

// A 7z archive whose second entry is damaged: the ROM unpacks, the rest does not.
void WriteDamagedSevenZip(const std::string& path, const TempDir& scratch) {
  const std::string work = scratch.Folder("damaged");
  WriteRom(work + "/a.nds", StarRom());
  // The cast keeps the low byte, so byte 37 is 37 * 7 = 259, stored as 3. The marker goes in front
  // of this filler and gives the search below something to find.
  std::vector<std::uint8_t> tail(4096);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    tail[i] = static_cast<std::uint8_t>(i * 7);
  }
  const std::string marker = "MARKERMARKER";
  tail.insert(tail.begin(), marker.begin(), marker.end());
  WriteBytes(work + "/z.bin", tail);
  // Stored and not solid: every entry has its own data and checksum.
  const std::string command = std::string(KELVRA_7Z_TOOL) + " a -mx0 -ms=off '" + path + "' '" + work + "/a.nds' '" +
                              work + "/z.bin' >/dev/null 2>&1";
  // The assertion macros return without a value, so this helper has to be void. A failed one
  // leaves the helper alone; the calling test goes on.
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto bytes = ReadBytes(path);
  // Stored data appears in the archive as it is, so the marker shows where z.bin begins. The byte
  // at offset 100 is byte 88 of the filler, 88 * 7 = 616, stored as 104; the flip makes it 151.
  // The length stays the same and z.bin fails its checksum, while the data of a.nds is untouched.
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  *(at + 100) ^= 0xFFU;
  WriteBytes(path, bytes);
}

TEST(RenameInArchiveFaultTest, A7zThatUnpacksOnlyInPartIsKept) {
  for (const bool ownName : {false, true}) {
    SCOPED_TRACE(ownName);
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::SevenZip;
    const std::string name = ownName ? "Star Harbour Racing.7z" : "game.7z";
    WriteDamagedSevenZip(f.Src(name), f.dir);
    const auto bytes = ReadBytes(f.Src(name));
    const std::string target = f.Src("Star Harbour Racing.7z");
    // Under its own name the archive would be overwritten by a result that lacks the damaged file,
    // so nothing is packed. Under another name a new 7z is written and counted, and the source
    // stays. "Extracted..." is logged in both rounds.
    const Lines lines = f.Rename({name});
    if (ownName) {
      EXPECT_EQ(lines, (Lines{"Extracting archive " + name, "Extracted...",
                              "Not repacked: " + name +
                                  " holds more than one ROM or files that could not be unpacked, which repacking it "
                                  "would lose.",
                              "", Summary(0)}));
    } else {
      EXPECT_EQ(lines, (Lines{"Extracting archive " + name, "Extracted...", "Repacking as 7zip file " + target,
                              "Repacked as 7zip file " + target,
                              "Kept " + name + ": not every file in it could be unpacked.", "", Summary(1)}));
      EXPECT_EQ(ContentBy7z(target, f.dir), (Names{kStar}));
    }
    EXPECT_EQ(ReadBytes(f.Src(name)), bytes);
  }
}

}  // namespace
}  // namespace kelvra
