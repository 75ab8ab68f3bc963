/*
 * Runs the trimmer over archives built on the spot and compares the complete log, the files left
 * behind and their bytes with what is expected. A test puts an archive into the fixture's source
 * folder, sets options and any files already in the way, calls Trim with the bare file name, then
 * reads the folders back. All of that setup has to come before Trim, and a second Trim in the same
 * test starts from whatever the first one left on disk. Most behaviour is checked once per archive
 * kind through two parameterized fixtures, the second of which adds a release database so that
 * outputs get new names. Plain tests at the end cover damage and naming that belong to particular
 * formats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/archive_error.h"
#include "state/release_database.h"
#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/trim_fixture.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// Gives the bytes a correct trim must leave: the same image BuildRom makes, cut to the given
// length. Tests pass the length as a number, 0x10000 or 0x10000 + 136, instead of taking it from
// the code under test.
std::vector<std::uint8_t> Trimmed(const RomSpec& spec, std::size_t length) {
  auto bytes = BuildRom(spec);
  bytes.resize(length);
  return bytes;
}

// The summary after one 256 KiB ROM is cut to 64 KiB: 262144 - 65536 = 196608 bytes saved. Divided
// by 1048576 these give 0.25, 0.0625 and 0.1875, which print as 0.25, 0.06 and 0.19. The rounded
// figures therefore need not come from one another; the byte counts do.
Lines TotalsOfOneCut() {
  return {
      "Successfully trimmed 1 roms",
      "Total size of files untrimmed = 0.25MB (262144 bytes)",
      "Total size of files trimmed = 0.06MB (65536 bytes)",
      "Total of space saved = 0.19MB (196608 bytes)",
  };
}

// The summary when no ROM was placed. A ROM that was unpacked and cut but then could not be put at
// its destination also ends here, because neither the count nor the sizes include it.
Lines TotalsOfNothing() {
  return {
      "Successfully trimmed 0 roms",
      "Total size of files untrimmed = 0.00MB (0 bytes)",
      "Total size of files trimmed = 0.00MB (0 bytes)",
      "Total of space saved = 0.00MB (0 bytes)",
  };
}

// Names in the order ListTree gives them.
Names Sorted(Names names) {
  // Plain byte order, so capitals come before small letters and "Rom.nds" precedes "game.zip".
  // Tests need this when the archive's extension decides its place: after the same stem, ".7z"
  // sorts before ".NDS", ".RAR" between ".NDS" and ".SAV", and ".ZIP" after ".SAV".
  std::sort(names.begin(), names.end());
  return names;
}

// The head is taken by value and extended, so the caller's list stays as it was and calls can be
// nested: opening lines, then the lines of this archive, then the totals.
Lines Join(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Files named .nds with no DS header and nothing to cut.
struct NotARom {
  // Shown by SCOPED_TRACE, so that a failure inside a loop tells which content caused it.
  const char* what;
  std::vector<std::uint8_t> bytes;
};

// Three contents that reach the header check in different ways: readable text, no bytes at all,
// and noise long enough to fill the header fields the check reads.
std::vector<NotARom> NotRoms() {
  const std::vector<std::uint8_t> text = kelvra::test::ProseBytes(700);
  std::vector<std::uint8_t> noise = kelvra::test::NoiseBytes(600, 777);
  // A used size and an icon offset below 2 GiB: the file is judged, not refused as a run-ending error.
  noise[0x83] = 0x01;
  // Both fields are little-endian 32-bit numbers, at 0x80 and 0x68, so the bytes at 0x83 and 0x6B
  // are their highest ones. With 0x01 there, each value lies between 0x01000000 and 0x01FFFFFF
  // whatever the noise holds in the lower three bytes.
  noise[0x6B] = 0x01;
  return {{"text", text}, {"empty", {}}, {"random data", noise}};
}

// Runs each test once per archive kind. GoogleTest builds a new fixture object for every run, so
// folders, options and state do not carry over from one test to the next, though they do persist
// between several Trim calls within one test.
class TrimInArchiveTest : public ::testing::TestWithParam<ArchiveKind> {
 protected:
  std::string ArchiveName() const { return std::string("game") + ExtensionOf(GetParam()); }
  std::string Archive() const { return f.source + "/" + ArchiveName(); }
  // The path is the same on each call, so writing again within a test replaces the earlier
  // archive. Tests that loop over contents rely on this.
  void Write(const std::vector<FixtureEntry>& entries) { WriteArchive(GetParam(), Archive(), entries); }
  // The three lines that open the log of a run over one archive that unpacks well. They take up
  // indexes 0 to 2, which is why tests look for the archive's own result at lines[3].
  Lines Unpacking() const {
    return {"Starting Trimmer ( 1 ROMs)", "Unpacking " + ArchiveName() + " to temp directory", "Unpacked succesfully."};
  }
  // What is left in the temp folder once a run is over. Empty is the rule when an archive held a
  // file named as a ROM; an archive without one leaves its files there.
  Names ScratchContent() const { return ListTree(f.state.TempFolder); }

  TrimFixture f;
};

// The entry lies in a folder inside the archive, yet the ROM lands directly beside the archive
// under its bare file name. The readme is not carried along, and it does not stay behind in the
// scratch folder either.
TEST_P(TrimInArchiveTest, APlainTrimPutsTheRomBesideTheUntouchedArchive) {
  const RomSpec rom = Rom256KiB();
  Write({FolderEntry("Game"), FileEntry("Game/Rom.nds", BuildRom(rom)), FileEntry("readme.txt", "hi")});
  const auto archiveBytes = ReadBytes(Archive());
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"Unpacked, and trimmed Rom.nds; Saved : 0.19 MB"}, TotalsOfOneCut())));
  EXPECT_EQ(ListTree(f.source), (Names{"Rom.nds", ArchiveName()}));
  // Compares content, not just presence: trimming works on the unpacked copy and must not repack
  // or touch the archive.
  EXPECT_EQ(ReadBytes(Archive()), archiveBytes);
  EXPECT_EQ(ReadBytes(f.source + "/Rom.nds"), Trimmed(rom, 0x10000));
  EXPECT_TRUE(ScratchContent().empty());
  EXPECT_GT(f.host.yields, 0);
}

TEST_P(TrimInArchiveTest, OnlyTheZipStepMentionsTheWifiBlock) {
  // The wifi block adds 136 bytes after the used size, so the cut must come at 65536 + 136 =
  // 65672. Cutting at the used size would lose the block. The saving is then 196472 bytes, which
  // still prints as 0.19 MB.
  RomSpec rom = Rom256KiB();
  rom.wifiBlock = true;
  Write({FileEntry("rom.nds", BuildRom(rom))});
  const Lines lines = f.Trim({ArchiveName()});
  // Three opening lines, one result and four totals make 8. The assertion stops the test before
  // lines[3] is read from a shorter log.
  ASSERT_EQ(lines.size(), 8U);
  EXPECT_EQ(lines[3], GetParam() == ArchiveKind::Zip ? "Unpacked, and trimmed rom.nds(Has Wifi); Saved : 0.19 MB"
                                                     : "Unpacked, and trimmed rom.nds; Saved : 0.19 MB");
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), Trimmed(rom, 0x10000 + 136));
}

TEST_P(TrimInArchiveTest, AnOlderImageOfTheRomIsReplacedAndAReadOnlyFileStays) {
  const RomSpec rom = Rom256KiB();
  Write({FileEntry("rom.nds", BuildRom(rom))});
  // The untrimmed image of the very same ROM. An existing file may be replaced only because it is
  // recognised as that ROM; a file with other content under this name would stay.
  WriteBytes(f.source + "/rom.nds", BuildRom(rom));
  f.Trim({ArchiveName()});
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), Trimmed(rom, 0x10000));

  // This file is both read-only and different in content, and the log gives read-only as the
  // reason. The ROM then counts as not trimmed, and the scratch folder is emptied even though the
  // move failed.
  WriteText(f.source + "/rom.nds", "older, read-only");
  MakeReadOnly(f.source + "/rom.nds");
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"Not placed: rom.nds: " + f.source + "/rom.nds is read-only; it was left as it was",
                                    "Could not move trimmed ROM rom.nds to " + f.source + "/rom.nds, it was discarded"},
                                   TotalsOfNothing())));
  EXPECT_EQ(ReadText(f.source + "/rom.nds"), "older, read-only");
  EXPECT_EQ(ListTree(f.source), (Names{ArchiveName(), "rom.nds"}));
  EXPECT_TRUE(ScratchContent().empty());
}

TEST_P(TrimInArchiveTest, CustomOutputReceivesTheRomAndReplacesAnOlderImageOfIt) {
  const RomSpec rom = Rom256KiB();
  Write({FileEntry("rom.nds", BuildRom(rom))});
  const std::string output = f.dir.Folder("out");
  WriteBytes(output + "/rom.nds", BuildRom(rom));
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = output;
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"Unpacked, and trimmed rom.nds; Saved : 0.19 MB"}, TotalsOfOneCut())));
  EXPECT_EQ(ReadBytes(output + "/rom.nds"), Trimmed(rom, 0x10000));
  // The source folder must gain nothing: with a custom output the ROM goes there instead of, not
  // in addition to, the place beside the archive.
  EXPECT_EQ(ListTree(f.source), (Names{ArchiveName()}));
}

TEST_P(TrimInArchiveTest, SeparateFoldersLeaveOtherFilesOfTheOutputAlone) {
  const RomSpec rom = Rom256KiB();
  Write({FileEntry("rom.nds", BuildRom(rom))});
  const std::string output = f.dir.Folder("out");
  // With separate folders the destination is out/rom/rom.nds, the folder being named after the ROM
  // and not after the archive, which is called game. This file one level up has the ROM's name but
  // is not in its way, so it must survive unchanged.
  WriteText(output + "/rom.nds", "a file of its own, in the output folder itself");
  f.dir.Folder("out/rom");
  WriteBytes(output + "/rom/rom.nds", BuildRom(rom));
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = output;
  f.host.options.SeparateFolders = true;
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"Unpacked, and trimmed rom.nds; Saved : 0.19 MB"}, TotalsOfOneCut())));
  EXPECT_EQ(ReadBytes(output + "/rom/rom.nds"), Trimmed(rom, 0x10000));
  EXPECT_EQ(ReadText(output + "/rom.nds"), "a file of its own, in the output folder itself");
  EXPECT_EQ(ListTree(output), (Names{"rom.nds", "rom/", "rom/rom.nds"}));
}

TEST_P(TrimInArchiveTest, AnOutputFolderOnAnotherFileSystemGetsACopy) {
  // /dev/shm is a memory file system on Linux. A rename cannot cross from one file system to
  // another, so placing the ROM there has to go through a copy. Where the folder does not exist
  // the test is skipped, not failed.
  if (!std::filesystem::is_directory("/dev/shm")) {
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  }
  const RomSpec rom = Rom256KiB();
  Write({FileEntry("rom.nds", BuildRom(rom))});
  TempDir elsewhere("/dev/shm");
  WriteBytes(elsewhere / "rom.nds", BuildRom(rom));
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = elsewhere.Path();
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"Unpacked, and trimmed rom.nds; Saved : 0.19 MB"}, TotalsOfOneCut())));
  EXPECT_EQ(ReadBytes(elsewhere / "rom.nds"), Trimmed(rom, 0x10000));
  // Also shows that the copy leaves no partial or temporary file next to the finished ROM.
  EXPECT_EQ(ListTree(elsewhere.Path()), (Names{"rom.nds"}));
  EXPECT_TRUE(ScratchContent().empty());
}

TEST_P(TrimInArchiveTest, AnArchiveWithoutARomKeepsItsFilesInTheScratchFolder) {
  // The extension matters by case: .nds and .NDS are found, as other tests here show, while the
  // mixed .Nds is not. An archive holding only such a file counts as having no ROM, and the
  // unpacked files stay in the scratch folder.
  Write({FileEntry("readme.txt", "hi"), FileEntry("rom.Nds", BuildRom(Rom256KiB()))});
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(), Join({"No NDS file found in archive, skipping"}, TotalsOfNothing())));
  EXPECT_EQ(ScratchContent(), (Names{"readme.txt", "rom.Nds"}));
  EXPECT_EQ(ListTree(f.source), (Names{ArchiveName()}));
}

TEST_P(TrimInArchiveTest, OfTwoRomsOnlyTheFirstFoundIsPlaced) {
  const RomSpec rom = Rom256KiB();
  // B.NDS is stored first and also comes first in byte order, yet a.nds is the one placed. Neither
  // the order in the archive nor plain byte order decides the choice. The other ROM is dropped
  // with the scratch content and gets no place in the source folder.
  Write({FileEntry("B.NDS", BuildRom(rom)), FileEntry("a.nds", BuildRom(rom))});
  f.Trim({ArchiveName()});
  EXPECT_EQ(ListTree(f.source), (Names{"a.nds", ArchiveName()}));
  EXPECT_TRUE(ScratchContent().empty());
}

TEST_P(TrimInArchiveTest, ARomThatNeedsNoCutIsStillPlacedAndCounted) {
  RomSpec exact = Rom256KiB();
  // File size and used size are both 0x10000, so there is nothing to cut. The ROM is still placed
  // and counted as 1, but the size totals stay at 0 because they add up only ROMs that were really
  // shortened.
  exact.fileSize = exact.usedSize;
  Write({FileEntry("rom.nds", BuildRom(exact))});
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(),
                 Lines{"Unpacked, and trimmed rom.nds; Saved : 0.00 MB", "Successfully trimmed 1 roms",
                       "Total size of files untrimmed = 0.00MB (0 bytes)",
                       "Total size of files trimmed = 0.00MB (0 bytes)", "Total of space saved = 0.00MB (0 bytes)"}));

  // The opposite case: the header claims 0x90000 bytes while the file holds 0x10000, so a plain
  // subtraction would give -0x80000. The file must come out at its own length, neither cut nor
  // padded up to the claimed size.
  RomSpec shorter = Rom256KiB();
  shorter.usedSize = 0x90000;  // claims 512 KiB more than the file holds
  shorter.fileSize = 0x10000;
  Write({FileEntry("rom.nds", BuildRom(shorter))});
  std::filesystem::remove(f.source + "/rom.nds");  // another ROM: it would stay
  const Lines lines = f.Trim({ArchiveName()});
  // Already trimmed: nothing saved, never a negative figure.
  EXPECT_EQ(lines[3], "Unpacked, and trimmed rom.nds; Saved : 0.00 MB");
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), BuildRom(shorter));
}

TEST_P(TrimInArchiveTest, ANestedArchiveIsUnpackedToo) {
  const RomSpec rom = Rom256KiB();
  // Built outside the source folder so that it does not lie beside the outer archive. The inner
  // archive is a zip in each run, whichever kind the outer one is, so mixed kinds are covered as
  // well.
  const std::string inner = f.dir / "inner.zip";
  WriteZip(inner, {FileEntry("rom.nds", BuildRom(rom))});
  Write({FolderEntry("Box"), FileEntry("Box/inner.zip", ReadBytes(inner)), FileEntry("readme.txt", "hi")});
  EXPECT_EQ(f.Trim({ArchiveName()}), Join(Unpacking(), Join({"Found archive inner.zip in archive, unpacking it now.",
                                                             "Unpacked, and trimmed rom.nds; Saved : 0.19 MB"},
                                                            TotalsOfOneCut())));
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), Trimmed(rom, 0x10000));
}

TEST_P(TrimInArchiveTest, AFileNamedNdsThatIsNoRomIsReportedAndNothingIsPlaced) {
  const std::string output = f.dir.Folder("out");
  // The output path is set in both rounds, and only the switch changes. With the switch off the
  // folder must stay empty all the same. The fixture is shared by all rounds, so a file left
  // behind by one of them would also show up in the listings of the next.
  for (const bool toOutput : {false, true}) {
    f.host.options.UseCustomOutput = toOutput;
    f.host.options.CustomOutputPath = output;
    for (const NotARom& c : NotRoms()) {
      SCOPED_TRACE(std::string(c.what) + (toOutput ? ", to the output folder" : ", beside the archive"));
      Write({FileEntry("readme.txt", "hi"), FolderEntry("Game"), FileEntry("Game/Rom.nds", c.bytes)});
      const auto archiveBytes = ReadBytes(Archive());
      EXPECT_EQ(f.Trim({ArchiveName()}),
                Join(Unpacking(),
                     Join({"Rom.nds in " + ArchiveName() + " is not a Nintendo DS ROM, skipping"}, TotalsOfNothing())));
      EXPECT_EQ(ListTree(f.source), (Names{ArchiveName()}));
      EXPECT_EQ(ReadBytes(Archive()), archiveBytes);
      EXPECT_EQ(ListTree(output), Names{});
      EXPECT_TRUE(ScratchContent().empty());
    }
  }
}

// Quick rename: the ROM, the archive and a save file from the archive take the name the
// release database gives.
class QuickRenameInArchiveTest : public TrimInArchiveTest {
 protected:
  // The section name is the key a ROM is looked up by: its title followed by AXYEA3F, the part
  // that stays the same when a later test changes only the title. The three state fields belong
  // together: the switch, the parsed entries and the flag that they are loaded.
  void SetUp() override {
    f.state.QuickRename = true;
    f.state.ReleaseDatabase =
        ReleaseDatabase::Parse("[SPACEGAMEAXYEA3F]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\n");
    f.state.ReleaseDatabaseLoaded = true;
  }
  // A renamed single archive gets its extension in capitals for zip and rar, while .7z stays in
  // small letters. File names are case-sensitive on many systems, so tests must use this name and
  // not the new stem plus ExtensionOf.
  std::string RenamedArchive() const {
    return std::string("Star Harbour Racing") + (GetParam() == ArchiveKind::Zip   ? ".ZIP"
                                                 : GetParam() == ArchiveKind::Rar ? ".RAR"
                                                                                  : ".7z");
  }
  void WriteRomAndSave() {
    Write(
        {FolderEntry("Game"), FileEntry("Game/rom.nds", BuildRom(Rom256KiB())), FileEntry("Game/rom.sav", "progress")});
  }
  const std::string kNew = "Star Harbour Racing.NDS";
  // Takes the place of the "Unpacked, and trimmed" line when the quick rename is on. It names the
  // ROM's new file name, and nothing in the log mentions a save that was placed without trouble.
  const std::string kRenamedLine = "Unpacked, trimmed and renamed to Star Harbour Racing.NDS; Saved : 0.19 MB";
};

TEST_P(QuickRenameInArchiveTest, RomArchiveAndSaveTakeTheNewNameInTheSourceFolder) {
  WriteRomAndSave();
  const auto archiveBytes = ReadBytes(Archive());
  EXPECT_EQ(f.Trim({ArchiveName()}), Join(Unpacking(), Join({kRenamedLine}, TotalsOfOneCut())));
  EXPECT_EQ(ListTree(f.source), (Sorted({RenamedArchive(), kNew, "Star Harbour Racing.SAV"})));
  // The archive is renamed, not written anew, so its bytes must match those read before the run.
  EXPECT_EQ(ReadBytes(f.source + "/" + RenamedArchive()), archiveBytes);
  EXPECT_EQ(ReadBytes(f.source + "/" + kNew), Trimmed(Rom256KiB(), 0x10000));
  EXPECT_EQ(ReadText(f.source + "/Star Harbour Racing.SAV"), "progress");
  EXPECT_TRUE(ScratchContent().empty());
}

TEST_P(QuickRenameInArchiveTest, AnOlderImageOfTheRomIsReplacedUnlessReadOnly) {
  WriteRomAndSave();
  WriteBytes(f.source + "/" + kNew, BuildRom(Rom256KiB()));
  f.Trim({ArchiveName()});
  EXPECT_EQ(ReadBytes(f.source + "/" + kNew), Trimmed(Rom256KiB(), 0x10000));

  // The first run renamed the archive, so it needs its old name back before Trim can find it
  // again. The save from that run is removed too, so that the second run has to place it afresh.
  std::filesystem::rename(f.source + "/" + RenamedArchive(), Archive());
  std::filesystem::remove(f.source + "/Star Harbour Racing.SAV");
  WriteText(f.source + "/" + kNew, "older, read-only");
  MakeReadOnly(f.source + "/" + kNew);
  EXPECT_EQ(
      f.Trim({ArchiveName()}),
      Join(Unpacking(), Join({"Not placed: rom.nds: " + f.source + "/" + kNew + " is read-only; it was left as it was",
                              "Could not move trimmed ROM rom.nds to " + f.source + "/" + kNew + ", it was discarded"},
                             TotalsOfNothing())));
  EXPECT_EQ(ReadText(f.source + "/" + kNew), "older, read-only");
  // Only the ROM failed. The archive still took its new name and the save was still placed,
  // although the totals report 0 ROMs.
  EXPECT_EQ(ListTree(f.source), (Sorted({RenamedArchive(), kNew, "Star Harbour Racing.SAV"})));
}

TEST_P(QuickRenameInArchiveTest, WithAnOutputFolderNothingInTheSourceFolderIsDeleted) {
  WriteRomAndSave();
  const std::string output = f.dir.Folder("out");
  // Bears the name the ROM will get, but in the source folder. With a custom output that folder is
  // not the destination, so the file must be neither replaced nor cleared away, while the archive
  // itself is still renamed there.
  WriteText(f.source + "/" + kNew, "a file of the new name in the source folder");
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = output;
  EXPECT_EQ(f.Trim({ArchiveName()}), Join(Unpacking(), Join({kRenamedLine}, TotalsOfOneCut())));
  EXPECT_EQ(ReadText(f.source + "/" + kNew), "a file of the new name in the source folder");
  EXPECT_EQ(ListTree(f.source), (Sorted({RenamedArchive(), kNew})));
  EXPECT_EQ(ListTree(output), (Sorted({kNew, "Star Harbour Racing.SAV"})));
  EXPECT_EQ(ReadBytes(output + "/" + kNew), Trimmed(Rom256KiB(), 0x10000));
}

TEST_P(QuickRenameInArchiveTest, OnTheSameFileSystemAnOlderOutputFileStays) {
  WriteRomAndSave();
  const std::string output = f.dir.Folder("out");
  // Neither text is an image of the ROM or the save being placed, so both files are kept. Each
  // refusal gives two log lines, first the reason and then what became of the file, and a refused
  // ROM does not stop the save from being tried. The archive is renamed even so.
  WriteText(output + "/" + kNew, "older");
  WriteText(output + "/Star Harbour Racing.SAV", "older save");
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = output;
  EXPECT_EQ(
      f.Trim({ArchiveName()}),
      Join(Unpacking(), Join({"Not placed: rom.nds: " + output + "/" + kNew +
                                  " already exists and holds something else; it was kept",
                              "Could not move trimmed ROM rom.nds to " + output + "/" + kNew + ", it was discarded",
                              "Not placed: rom.sav: " + output +
                                  "/Star Harbour Racing.SAV already exists and holds something else; it was kept",
                              "Could not move save rom.sav to " + output + "/Star Harbour Racing.SAV"},
                             TotalsOfNothing())));
  EXPECT_EQ(ReadText(output + "/" + kNew), "older");
  EXPECT_EQ(ReadText(output + "/Star Harbour Racing.SAV"), "older save");
  EXPECT_EQ(ListTree(f.source), (Sorted({RenamedArchive()})));
  EXPECT_TRUE(ScratchContent().empty());
}

TEST_P(QuickRenameInArchiveTest, OnAnotherFileSystemAnOlderOutputFileStaysToo) {
  if (!std::filesystem::is_directory("/dev/shm")) {
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  }
  WriteRomAndSave();
  TempDir elsewhere("/dev/shm");
  WriteText(elsewhere / kNew, "older");
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = elsewhere.Path();
  // With separate folders both files go into "Star Harbour Racing/", so the older file in the
  // output folder itself does not clash with them.
  f.host.options.SeparateFolders = true;
  EXPECT_EQ(f.Trim({ArchiveName()}), Join(Unpacking(), Join({kRenamedLine}, TotalsOfOneCut())));
  EXPECT_EQ(ListTree(elsewhere.Path()), (Sorted({"Star Harbour Racing/", "Star Harbour Racing/" + kNew,
                                                 "Star Harbour Racing/Star Harbour Racing.SAV", kNew})));
  EXPECT_EQ(ReadText(elsewhere / kNew), "older");  // not in the ROM's way: it goes to its own folder

  // Into the output folder itself the copy meets the user's file of that name, which stays.
  std::filesystem::rename(f.source + "/" + RenamedArchive(), Archive());
  // Without separate folders the destination is now the very path of the older file. The save has
  // no such rival in the output folder itself, so it is placed although the ROM is not.
  f.host.options.SeparateFolders = false;
  const Lines lines = f.Trim({ArchiveName()});
  EXPECT_EQ(lines[3],
            "Not placed: rom.nds: " + elsewhere / kNew + " already exists and holds something else; it was kept");
  EXPECT_EQ(ReadText(elsewhere / kNew), "older");
  EXPECT_EQ(ReadText(elsewhere / "Star Harbour Racing.SAV"), "progress");
}

TEST_P(QuickRenameInArchiveTest, AnArchiveThatCannotTakeItsNewNameKeepsItsOldOne) {
  WriteRomAndSave();
  // A rename on POSIX systems silently replaces an existing target, so the run has to notice this
  // file beforehand. The log reports the failed rename ahead of the ROM's line, and ROM and save
  // take their new names regardless.
  WriteText(f.source + "/" + RenamedArchive(), "another archive of that name");
  EXPECT_EQ(f.Trim({ArchiveName()}),
            Join(Unpacking(),
                 Join({"Could not rename " + ArchiveName() + " to " + f.source + "/" + RenamedArchive(), kRenamedLine},
                      TotalsOfOneCut())));
  EXPECT_EQ(ReadText(f.source + "/" + RenamedArchive()), "another archive of that name");
  EXPECT_TRUE(Exists(Archive()));
}

TEST_P(QuickRenameInArchiveTest, AKeyTheDatabaseDoesNotKnowNamesTheRomAfterItsKey) {
  RomSpec other = Rom256KiB();
  // Only the title differs from the usual ROM, which turns the key into OTHERGAMEAXYEA3F, a
  // section the database lacks. The key itself then serves as the file name.
  other.title = "OTHERGAME";
  Write({FileEntry("rom.nds", BuildRom(other))});
  const Lines lines = f.Trim({ArchiveName()});
  EXPECT_EQ(lines[3], "Unpacked, trimmed and renamed to OTHERGAMEAXYEA3F.NDS; Saved : 0.19 MB");
  EXPECT_TRUE(Exists(f.source + "/OTHERGAMEAXYEA3F.NDS"));
}

TEST_P(QuickRenameInArchiveTest, AFileNamedNdsThatIsNoRomLeavesTheArchiveItsNameAndPlacesNothing) {
  for (const NotARom& c : NotRoms()) {
    SCOPED_TRACE(c.what);
    // The save would be placed if the file beside it were a ROM. Since it is not, the archive is
    // left entirely alone: no save, no new name, no change to its bytes.
    Write({FolderEntry("Game"), FileEntry("Game/rom.nds", c.bytes), FileEntry("Game/rom.sav", "progress")});
    const auto archiveBytes = ReadBytes(Archive());
    EXPECT_EQ(f.Trim({ArchiveName()}),
              Join(Unpacking(),
                   Join({"rom.nds in " + ArchiveName() + " is not a Nintendo DS ROM, skipping"}, TotalsOfNothing())));
    EXPECT_EQ(ListTree(f.source), (Names{ArchiveName()}));
    EXPECT_EQ(ReadBytes(Archive()), archiveBytes);
    EXPECT_TRUE(ScratchContent().empty());
  }
}

// A derived fixture inherits the helpers of its base but not the tests written for it, so both
// suites need an instantiation. The lambda receives GoogleTest's info object, whose param member
// is the archive kind, and turns it into a readable test name suffix.
INSTANTIATE_TEST_SUITE_P(EveryKind, QuickRenameInArchiveTest,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip),
                         [](const auto& param) { return KindName(param.param); });

TEST(TrimInArchive, ADamagedZipIsSkippedWithItsLinesStaysSelectedAndTheRunGoesOn) {
  TrimFixture f;
  auto bytes = BuildStoredZip({{"rom.nds", BuildRom(Rom256KiB()), {}}});
  // The entry is stored without compression, so offset 1000 falls within the ROM's data, past the
  // local header and name. The structure stays readable and only the checksum can reveal the
  // change.
  bytes[1000] ^= 0xFF;
  WriteBytes(f.source + "/a.zip", bytes);
  WriteArchive(ArchiveKind::Zip, f.source + "/b.zip", {FileEntry("rom.nds", BuildRom(Rom256KiB()))});
  const Lines lines = f.Trim({"a.zip", "b.zip"});
  // One opening line, three for a.zip (unpacking, error, reason), three for b.zip and four totals
  // make 11. That puts b.zip's result at index 6 and the count at index 7.
  ASSERT_EQ(lines.size(), 11U) << ::testing::PrintToString(lines);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Starting Trimmer ( 2 ROMs)", "Unpacking a.zip to temp directory",
                   "Error handling a.zip, skipping file"}));
  // A search from position 0 backwards can match only at the start, so this checks a prefix and
  // leaves the end of the message open.
  EXPECT_EQ(lines[3].rfind("Reason: Cannot unpack " + f.source +
                               "/a.zip: entry \"rom.nds\" cannot be read: its CRC-32 does not match the archive's",
                           0),
            0U)
      << lines[3];
  EXPECT_EQ(lines[6], "Unpacked, and trimmed rom.nds; Saved : 0.19 MB");
  EXPECT_EQ(lines[7], "Successfully trimmed 1 roms");
  // An archive that failed stays selected, ready for another run, while a finished one loses its
  // selection.
  EXPECT_TRUE(f.state.SourceFileList.entries[0].selected);
  EXPECT_FALSE(f.state.SourceFileList.entries[1].selected);
  EXPECT_EQ(f.state.failedEntries, 1U);
  EXPECT_EQ(ListTree(f.source), (Names{"a.zip", "b.zip", "rom.nds"}));
  EXPECT_EQ(ReadBytes(f.source + "/a.zip"), bytes);
}

TEST(TrimInArchive, ASevenZipThatCannotBeUnpackedIsReportedAndSkipped) {
  TrimFixture f;
  // A file that cannot be opened as an archive gives a single "could not be unpacked" line. The
  // pair of error and reason lines belongs to archives that open but fail while an entry is being
  // unpacked.
  WriteText(f.source + "/game.7z", "not an archive");
  EXPECT_EQ(f.Trim({"game.7z"}), Join({"Starting Trimmer ( 1 ROMs)", "Unpacking game.7z to temp directory",
                                       "game.7z could not be unpacked, skipping"},
                                      TotalsOfNothing()));
  EXPECT_EQ(ListTree(f.state.TempFolder), Names{});
}

TEST(TrimInArchive, AFileThatCannotBeOpenedAsRarIsReportedAndSkipped) {
  const std::string text = "not an archive, only a few words";
  RarEntry rom;
  rom.name = "rom.nds";
  rom.data = BuildRom(Rom256KiB());
  RarSpec spec;
  spec.entries = {rom};
  // A RAR 4 signature has 7 bytes and a RAR 5 signature has 8, so cutting to 5 and 7 leaves each
  // one incomplete. The lambda holds spec by reference, which is why the entries are filled in
  // beforehand.
  const auto signatureOnly = [&](RarVersion version, std::size_t length) {
    auto bytes = BuildRar(version, spec);
    bytes.resize(length);
    return bytes;
  };
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"text", {text.begin(), text.end()}},
      {"empty", {}},
      {"a RAR 4 signature cut short", signatureOnly(RarVersion::Rar4, 5)},
      {"a RAR 5 signature cut short", signatureOnly(RarVersion::Rar5, 7)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TrimFixture f;
    WriteBytes(f.source + "/game.rar", bytes);
    EXPECT_EQ(f.Trim({"game.rar"}), Join({"Starting Trimmer ( 1 ROMs)", "Unpacking game.rar to temp directory",
                                          "game.rar could not be unpacked, skipping"},
                                         TotalsOfNothing()));
    EXPECT_EQ(ReadBytes(f.source + "/game.rar"), bytes);
    EXPECT_EQ(ListTree(f.source), (Names{"game.rar"}));
    EXPECT_EQ(ListTree(f.state.TempFolder), Names{});
  }
}

TEST(TrimInArchive, ARarEntryThatFailsItsCheckIsTheArchivesFailureNotTheRuns) {
  TrimFixture f;
  RarSpec spec;
  RarEntry good;
  good.name = "readme.txt";
  good.data = {'h', 'i'};
  RarEntry bad;
  bad.name = "rom.nds";
  bad.data = BuildRom(Rom256KiB());
  bad.badCrc = true;
  // The good entry comes first, so the failure strikes when part of the archive may already be
  // unpacked. Still nothing from it may reach the source folder. The expected log goes straight
  // from the opening line to the error, without the "Unpacking" line that a damaged zip shows.
  spec.entries = {good, bad};
  const auto bytes = BuildRar(RarVersion::Rar4, spec);
  WriteBytes(f.source + "/game.rar", bytes);
  EXPECT_EQ(f.Trim({"game.rar"}),
            Join({"Starting Trimmer ( 1 ROMs)", "Error handling game.rar, skipping file",
                  "Reason: Cannot unpack " + f.source + "/game.rar: entry \"rom.nds\" cannot be unpacked: CRC error"},
                 TotalsOfNothing()));
  EXPECT_EQ(ReadBytes(f.source + "/game.rar"), bytes);
  EXPECT_EQ(ListTree(f.source), (Names{"game.rar"}));
}

// A file named like a later volume goes with a quick-renamed archive only when its own header
// says it is one of the set's volumes: beside a single-volume archive it stays, byte for byte.
TEST(TrimInArchive, ARarQuickRenameTakesOnlyTheVolumesTheHeadersName) {
  struct Case {
    const char* what;
    std::vector<std::string> archive;  // one name: a single-volume archive; more: a volume set
    std::string neighbour;             // a file named like a later volume; none when empty
    // The order carries meaning: the ROM first, then the renamed archive or its volumes by number,
    // then the neighbour if there is one. It is also the order of the listing, and the byte checks
    // below find volume i at after[1 + i].
    Names after;
  };
  const std::vector<Case> cases = {
      {"a .r00 beside a single .rar",
       {"game.rar"},
       "game.r00",
       {"Star Harbour Racing.NDS", "Star Harbour Racing.RAR", "game.r00"}},
      {"a .part2.rar beside a single .part1.rar",
       {"game.part1.rar"},
       "game.part2.rar",
       {"Star Harbour Racing.NDS", "Star Harbour Racing.RAR", "game.part2.rar"}},
      {"a set",
       {"game.part1.rar", "game.part2.rar", "game.part3.rar"},
       "",
       {"Star Harbour Racing.NDS", "Star Harbour Racing.part1.rar", "Star Harbour Racing.part2.rar",
        "Star Harbour Racing.part3.rar"}},
  };
  const std::vector<std::uint8_t> rom = BuildRom(Rom256KiB());
  RarEntry entry;
  entry.name = "rom.nds";
  entry.data = rom;
  RarSpec spec;
  spec.entries = {entry};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrimFixture f;
    f.state.QuickRename = true;
    f.state.ReleaseDatabase =
        ReleaseDatabase::Parse("[SPACEGAMEAXYEA3F]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\n");
    f.state.ReleaseDatabaseLoaded = true;
    std::vector<std::vector<std::uint8_t>> volumes = {BuildRar(RarVersion::Rar4, spec)};
    if (c.archive.size() > 1) {
      // 262144 / 3 + 1 = 87382 bytes per volume, and three of those hold 262146. Without the added
      // 1, three volumes would hold 262143 and the last byte would need a fourth.
      volumes = BuildRarVolumes(RarVersion::Rar5, spec, rom.size() / 3 + 1);
      ASSERT_EQ(volumes.size(), c.archive.size());
    }
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      WriteBytes(f.source + "/" + c.archive[i], volumes[i]);
    }
    // Someone's own file; a real archive when it takes a RAR's name.
    std::vector<std::uint8_t> neighbourBytes = ProseBytes(900);
    // With a RAR's name the neighbour is made a readable archive of its own, so it has to be told
    // apart by what its header says and not by being unreadable. The .r00 neighbour remains plain
    // text.
    if (c.neighbour.ends_with(".rar")) {
      RarEntry notes;
      notes.name = "notes.txt";
      notes.data = neighbourBytes;
      RarSpec other;
      other.entries = {notes};
      neighbourBytes = BuildRar(RarVersion::Rar5, other);
    }
    if (!c.neighbour.empty()) {
      WriteBytes(f.source + "/" + c.neighbour, neighbourBytes);
    }

    // Only the first volume is handed over; the run must find the remaining ones itself.
    const Lines lines = f.Trim({c.archive[0]});
    EXPECT_EQ(ListTree(f.source), c.after) << ::testing::PrintToString(lines);
    if (!c.neighbour.empty()) {
      EXPECT_EQ(ReadBytes(f.source + "/" + c.neighbour), neighbourBytes);
    }
    // Every volume keeps its bytes under its new name.
    const std::size_t renamedVolumes = c.after.size() - 1 - (c.neighbour.empty() ? 0 : 1);
    // For the set this is 4 - 1 - 0 = 3, and for a single archive with a neighbour 3 - 1 - 1 = 1.
    // It keeps the indexes of the loop below in step with the table.
    ASSERT_EQ(renamedVolumes, volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      EXPECT_EQ(ReadBytes(f.source + "/" + c.after[1 + i]), volumes[i]);
    }
    EXPECT_EQ(ReadBytes(f.source + "/Star Harbour Racing.NDS"), Trimmed(Rom256KiB(), 0x10000));
  }
}

TEST(TrimInArchive, HostileEntriesFailTheirArchiveAndChangeNothingOutsideTheScratchFolder) {
  for (const ArchiveKind kind : {ArchiveKind::Rar, ArchiveKind::SevenZip}) {
    // Seen from prog/TEMP, the first name would land in prog/ and the second beside the archive in
    // src/. The third is an absolute path.
    for (const char* name : {"../rom.nds", "../../src/rom.nds", "/tmp/rom.nds"}) {
      TrimFixture f;
      const std::string archive = f.source + "/game" + ExtensionOf(kind);
      WriteArchive(kind, archive, {FileEntry(name, BuildRom(Rom256KiB()))});
      const Lines lines = f.Trim({FileNameOf(archive)});
      ASSERT_GE(lines.size(), 3U);
      // Counted from the end: four lines of totals come last, so the reason is at size - 5 and the
      // error line at size - 6, whatever was logged before them.
      EXPECT_EQ(lines[lines.size() - 6], "Error handling " + FileNameOf(archive) + ", skipping file");
      EXPECT_EQ(lines[lines.size() - 5].rfind("Reason: Cannot unpack " + archive + ": entry \"" + name + "\" ", 0), 0U)
          << lines[lines.size() - 5];
      // Lists the fixture's whole folder, not only the source, so a ROM that had climbed out into
      // prog/ or src/ would appear here.
      EXPECT_EQ(ListTree(f.dir.Path()), (Names{"prog/", "prog/TEMP/", "src/", "src/" + FileNameOf(archive)}))
          << KindName(kind) << " " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TrimInArchiveTest,
                         ::testing::Values(ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip),
                         [](const auto& param) { return KindName(param.param); });

}  // namespace
}  // namespace kelvra
