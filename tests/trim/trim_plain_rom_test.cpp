/*
 * Runs TrimFiles on ROMs and on files that are none, then compares the log lines and the bytes on
 * disk for a copy beside the source, a cut in place and an output folder. Tests write files into
 * the source folder, set options on the host and call Trim, which reads the file list again,
 * selects the names and returns the log of that run alone. The start line is at index 0, the
 * entries' lines follow, and the count and three totals close the log, so the fixed indices depend
 * on how many lines each entry logs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "trim/trim_run.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::Exists;
using test::ReadBytes;
using test::RomOfSize;
using test::RomSpec;
using test::TempDir;
using Lines = std::vector<std::string>;

class TrimPlainRomTest : public ::testing::Test {
 protected:
  // Declared first because the initialisers of source and output use it.
  TempDir dir;
  std::string source = dir.Folder("roms");
  // Only a path at this point: some tests create the folder themselves, and one leaves that to the
  // run.
  std::string output = dir / "out";
  AppState state;
  test::TestHost host;

  void SetUp() override {
    state.SetProgramFolder(dir.Folder("prog"));
    state.SourceFolder = source;
  }

  std::string Src(const std::string& name) const { return source + "/" + name; }

  // The log is cleared so that indices start at 0 in each run, and the list is read again so that
  // files written since the last run are in it. Options and other state carry over from one call
  // to the next within a test.
  Lines Trim(const std::vector<std::string>& names) {
    state.StatusLog.ClearLog();
    state.SourceFileList = ReadSourceFileList(source);
    state.SourceFileList.SelectNames(names);
    TrimFiles(state, host);
    return state.StatusLog.Lines();
  }
};

// Takes its bytes by value, so the caller's image stays whole for later comparisons. The length
// must not exceed the image's size, or resize would append zeros instead of cutting.
std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

// The ROM is on disk but not selected, so the log shrinks to its frame: start line, count and
// three totals.
TEST_F(TrimPlainRomTest, NothingSelectedLogsZeroCountAndZeroTotals) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  EXPECT_EQ(Trim({}),
            (Lines{"Starting Trimmer ( 0 ROMs)", "Successfully trimmed 0 roms",
                   "Total size of files untrimmed = 0.00MB (0 bytes)", "Total size of files trimmed = 0.00MB (0 bytes)",
                   "Total of space saved = 0.00MB (0 bytes)"}));
}

// RomOfSize() gives a file of 196608 bytes with a used size of 65536, so the cut saves 131072
// bytes, exactly 0.125 MB, logged as 0.13. The save file stays where it is and is not one of the
// two entries in the list read afterwards.
TEST_F(TrimPlainRomTest, CopyModeWritesTrimCopyAndReplacesAnEarlierCopyOfTheRom) {
  const auto original = test::BuildRom(RomOfSize());
  test::WriteBytes(Src("Game.nds"), original);
  test::WriteBytes(Src("Game_trim.NDS"), original);  // an earlier, untrimmed copy
  test::WriteText(Src("Game.sav"), "save");

  EXPECT_EQ(
      Trim({"Game.nds"}),
      (Lines{"Starting Trimmer ( 1 ROMs)", "Trimmed Game_trim.NDS Saved : 0.13 MB", "Successfully trimmed 1 roms",
             "Total size of files untrimmed = 0.19MB (196608 bytes)",
             "Total size of files trimmed = 0.06MB (65536 bytes)", "Total of space saved = 0.13MB (131072 bytes)"}));
  EXPECT_EQ(ReadBytes(Src("Game.nds")), original);
  EXPECT_EQ(ReadBytes(Src("Game_trim.NDS")), Prefix(original, 0x10000));
  EXPECT_EQ(test::ReadText(Src("Game.sav")), "save");
  // The list was read again: the new copy shows, nothing is selected.
  ASSERT_EQ(state.SourceFileList.entries.size(), 2U);
  EXPECT_EQ(state.SourceFileList.entries[1].name, "Game_trim.NDS");
  EXPECT_EQ(state.SourceFileList.SelectedCount(), 0);
}

TEST_F(TrimPlainRomTest, PermanentTrimCutsInPlaceAndKeepsTheWirelessBlock) {
  const auto original = test::BuildRom(RomOfSize(0x10000, 0x30000, true));
  test::WriteBytes(Src("Game.nds"), original);
  host.options.PermanentTrim = true;
  const Lines lines = Trim({"Game.nds"});
  // The wireless block adds 136 bytes to what is kept: 196608 - 65672 = 130936 bytes, just under
  // 0.125 MB, hence 0.12 here and not 0.13.
  EXPECT_EQ(lines[1], "Trimmed Game.nds (Has Wifi) Saved : 0.12 MB");
  EXPECT_EQ(ReadBytes(Src("Game.nds")), Prefix(original, 0x10000 + 136));
  EXPECT_EQ(lines[2], "Successfully trimmed 1 roms");
}

TEST_F(TrimPlainRomTest, OutputFolderTakesRomAndSaveFile) {
  const auto original = test::BuildRom(RomOfSize());
  test::WriteBytes(Src("Game.nds"), original);
  test::WriteText(Src("Game.sav"), "save");  // found although its extension is lower case
  std::filesystem::create_directory(output);
  host.options.UseCustomOutput = true;
  host.options.CustomOutputPath = output;
  host.options.PermanentTrim = true;  // has no effect while an output folder is used

  EXPECT_EQ(Trim({"Game.nds"})[1], "Trimmed Game.nds Saved : 0.13 MB");
  EXPECT_EQ(ReadBytes(Src("Game.nds")), original);
  EXPECT_EQ(ReadBytes(output + "/Game.nds"), Prefix(original, 0x10000));
  // The copy gets an upper-case extension although the source has .sav, which matters where file
  // names are case-sensitive.
  EXPECT_EQ(test::ReadText(output + "/Game.SAV"), "save");
}

TEST_F(TrimPlainRomTest, SeparateFoldersForTrimmedAndAlreadyTrimmedRoms) {
  const auto big = test::BuildRom(RomOfSize());
  const auto small = test::BuildRom(RomOfSize(0x10000, 0x10000));
  test::WriteBytes(Src("Big.nds"), big);
  test::WriteText(Src("Big.SAV"), "big save");
  test::WriteBytes(Src("Small.nds"), small);
  test::WriteText(Src("Small.SAV"), "small save");
  host.options.UseCustomOutput = true;
  host.options.CustomOutputPath = output;  // created on demand
  host.options.SeparateFolders = true;

  const Lines lines = Trim({"Big.nds", "Small.nds"});
  EXPECT_EQ(lines[1], "Trimmed Big.nds Saved : 0.13 MB");
  EXPECT_EQ(lines[2], "Copied file Small.nds to : " + output);
  // Small.nds needs no cut but is copied to the output, so it raises the count. Its 65536 bytes
  // stay out of the untrimmed total, which is the 196608 of Big.nds alone.
  EXPECT_EQ(lines[3], "Successfully trimmed 2 roms");
  EXPECT_EQ(lines[4], "Total size of files untrimmed = 0.19MB (196608 bytes)");
  EXPECT_EQ(ReadBytes(output + "/Big/Big.nds"), Prefix(big, 0x10000));
  EXPECT_EQ(test::ReadText(output + "/Big/Big.SAV"), "big save");
  EXPECT_EQ(ReadBytes(output + "/Small/Small.nds"), small);
  // A ROM that needs no cut sends its save file to the output folder itself.
  EXPECT_EQ(test::ReadText(output + "/Small.SAV"), "small save");
  EXPECT_FALSE(Exists(output + "/Small/Small.SAV"));
}

// With an output folder such a ROM is copied and counted; here nothing is written, so the count
// stays at 0.
TEST_F(TrimPlainRomTest, AlreadyTrimmedWithoutOutputIsSkippedAndNotCounted) {
  test::WriteRom(Src("Game.nds"), RomOfSize(0x10000, 0x10000));
  const Lines lines = Trim({"Game.nds"});
  EXPECT_EQ(lines[1], "File already trimmed, skipping...");
  EXPECT_EQ(lines[2], "Successfully trimmed 0 roms");
  EXPECT_FALSE(Exists(Src("Game_trim.NDS")));
}

TEST_F(TrimPlainRomTest, FilesThatCannotBeOpenedAreReportedAndSkipped) {
  test::WriteRom(Src("ReadOnly.nds"), RomOfSize());
  test::MakeReadOnly(Src("ReadOnly.nds"));
  const auto original = ReadBytes(Src("ReadOnly.nds"));
  std::filesystem::create_directory(Src("Folder.nds"));
  host.options.PermanentTrim = true;  // only a cut in place needs to write to the ROM
  const Lines lines = Trim({"Folder.nds", "Missing.nds", "ReadOnly.nds"});
  // Each failure takes two lines, the path and the system's reason for it: a folder, a missing
  // file, a refused write. The start line counts all three names, even the one that is not on
  // disk, while the totals stay at zero.
  EXPECT_EQ(lines,
            (Lines{"Starting Trimmer ( 3 ROMs)", "Error opening " + Src("Folder.nds") + ", Skipping file",
                   "Reason: Is a directory", "Error opening " + Src("Missing.nds") + ", Skipping file",
                   "Reason: No such file or directory", "Error opening " + Src("ReadOnly.nds") + ", Skipping file",
                   "Reason: Permission denied", "Successfully trimmed 0 roms",
                   "Total size of files untrimmed = 0.00MB (0 bytes)", "Total size of files trimmed = 0.00MB (0 bytes)",
                   "Total of space saved = 0.00MB (0 bytes)"}));
  EXPECT_EQ(ReadBytes(Src("ReadOnly.nds")), original);
}

// Locked.nds refuses writing through its permissions and Frozen.nds through the immutable flag.
// Both can still be read, which is all that a trimmed copy asks of the source.
TEST_F(TrimPlainRomTest, AReadOnlyRomIsCopyTrimmedButNeverCutInPlace) {
  const auto original = test::BuildRom(RomOfSize());
  test::WriteBytes(Src("Locked.nds"), original);
  test::WriteBytes(Src("Frozen.nds"), original);
  test::MakeReadOnly(Src("Locked.nds"));
  if (!test::SetImmutable(Src("Frozen.nds"), true)) {
    GTEST_SKIP() << "the file system keeps no immutable flag";
  }
  // Clears the flag on every way out of the test, a failed assertion included. It runs before the
  // fixture's TempDir is destroyed, which matters because an immutable file cannot be deleted.
  struct Thaw {
    std::string path;
    ~Thaw() { test::SetImmutable(path, false); }
  } thaw{Src("Frozen.nds")};

  EXPECT_EQ(
      Trim({"Frozen.nds", "Locked.nds"}),
      (Lines{"Starting Trimmer ( 2 ROMs)", "Trimmed Frozen_trim.NDS Saved : 0.13 MB",
             "Trimmed Locked_trim.NDS Saved : 0.13 MB", "Successfully trimmed 2 roms",
             "Total size of files untrimmed = 0.38MB (393216 bytes)",
             "Total size of files trimmed = 0.13MB (131072 bytes)", "Total of space saved = 0.25MB (262144 bytes)"}));
  EXPECT_EQ(ReadBytes(Src("Frozen_trim.NDS")), Prefix(original, 0x10000));
  EXPECT_EQ(ReadBytes(Src("Locked_trim.NDS")), Prefix(original, 0x10000));

  std::filesystem::create_directory(output);
  host.options.UseCustomOutput = true;
  host.options.CustomOutputPath = output;
  Lines lines = Trim({"Frozen.nds", "Locked.nds"});
  EXPECT_EQ(lines[1], "Trimmed Frozen.nds Saved : 0.13 MB");
  EXPECT_EQ(lines[2], "Trimmed Locked.nds Saved : 0.13 MB");
  EXPECT_EQ(ReadBytes(output + "/Frozen.nds"), Prefix(original, 0x10000));
  EXPECT_EQ(ReadBytes(output + "/Locked.nds"), Prefix(original, 0x10000));

  host.options.UseCustomOutput = false;
  host.options.PermanentTrim = true;
  lines = Trim({"Frozen.nds", "Locked.nds"});
  // Leaves out the start line and takes five lines: two for each refused ROM, then the count. The
  // reasons differ because the immutable flag and missing write permission give different system
  // errors.
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 6),
            (Lines{"Error opening " + Src("Frozen.nds") + ", Skipping file", "Reason: Operation not permitted",
                   "Error opening " + Src("Locked.nds") + ", Skipping file", "Reason: Permission denied",
                   "Successfully trimmed 0 roms"}));
  EXPECT_EQ(ReadBytes(Src("Frozen.nds")), original);
  EXPECT_EQ(ReadBytes(Src("Locked.nds")), original);
}

struct NotARomCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

TEST_F(TrimPlainRomTest, AFileThatIsNoDsRomIsReportedAsSuch) {
  const std::vector<std::uint8_t> text = test::ProseBytes(100);
  std::vector<std::uint8_t> noise = test::NoiseBytes(512, 12345);
  // Byte 0x83 is the top byte of the little-endian used size at 0x80, so 0x01 puts that size
  // between 16 and 32 MiB whatever the noise holds in the lower three bytes.
  noise[0x83] = 0x01;  // a used size below 2 GiB: the file is judged, not refused as a run-ending error
  const std::vector<NotARomCase> cases = {{"Empty.nds", {}}, {"Notes.nds", text}, {"Noise.nds", noise}};
  for (const bool permanent : {false, true}) {
    host.options.PermanentTrim = permanent;
    for (const NotARomCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (permanent ? " in place" : " copied"));
      // Written anew in each pass, so the run in place starts from the same bytes as the copying
      // run and any change to them shows in the comparison below.
      test::WriteBytes(Src(c.name), c.bytes);
      const Lines lines = Trim({c.name});
      ASSERT_GE(lines.size(), 3U);
      EXPECT_EQ(lines[1], std::string(c.name) + " is not a Nintendo DS ROM, skipping");
      EXPECT_EQ(lines[2], "Successfully trimmed 0 roms");
      EXPECT_EQ(ReadBytes(Src(c.name)), c.bytes);
    }
  }
  // A real ROM at its trimmed size is still told apart.
  test::WriteRom(Src("Small.nds"), RomOfSize(0x10000, 0x10000));
  EXPECT_EQ(Trim({"Small.nds"})[1], "File already trimmed, skipping...");
}

// The image has a tail of 131072 bytes to cut, so only the checksum stands in the way. A cut in
// place is refused and adds nothing to the totals, while the same file is accepted for a trimmed
// copy.
TEST_F(TrimPlainRomTest, AFileWithoutAValidHeaderIsNeverCutInPlace) {
  RomSpec spec = RomOfSize();
  spec.validChecksum = false;
  const auto original = test::BuildRom(spec);
  test::WriteBytes(Src("Notes.nds"), original);
  host.options.PermanentTrim = true;
  const Lines lines = Trim({"Notes.nds"});
  EXPECT_EQ(lines[1], "Not trimmed: Notes.nds has no valid DS header checksum, file left unchanged");
  EXPECT_EQ(lines[2], "Successfully trimmed 0 roms");
  EXPECT_EQ(lines[3], "Total size of files untrimmed = 0.00MB (0 bytes)");
  EXPECT_EQ(ReadBytes(Src("Notes.nds")), original);

  host.options.PermanentTrim = false;  // a copy is harmless
  EXPECT_EQ(Trim({"Notes.nds"})[1], "Trimmed Notes_trim.NDS Saved : 0.13 MB");
}

TEST_F(TrimPlainRomTest, OptionsAreReadAgainForEveryEntry) {
  test::WriteRom(Src("A.nds"), RomOfSize());
  test::WriteRom(Src("B.nds"), RomOfSize());
  // Copies the options while PermanentTrim is still off, so this must come before the next line.
  // The first entry is handled with this copy and the second with the changed host options.
  host.perEntry = {host.options};
  host.options.PermanentTrim = true;  // from the second entry on
  const Lines lines = Trim({"A.nds", "B.nds"});
  EXPECT_EQ(lines[1], "Trimmed A_trim.NDS Saved : 0.13 MB");
  EXPECT_EQ(lines[2], "Trimmed B.nds Saved : 0.13 MB");
  EXPECT_EQ(std::filesystem::file_size(Src("B.nds")), 0x10000U);
}

TEST_F(TrimPlainRomTest, SavingsBeyond2GiBAreCountedIn64Bits) {
  for (const char* name : {"A.nds", "B.nds"}) {
    test::WriteRom(Src(name), RomOfSize(0x10000, 0x20000));
    // Each file stays below 2 GiB, so it is the sum, 2 * 1610612736 = 3221225472, that passes the
    // signed 32-bit limit of 2147483647.
    std::filesystem::resize_file(Src(name), 1610612736);  // sparse: 1.5 GiB
  }
  host.options.PermanentTrim = true;
  host.options.paddingCheck = false;  // the sparse tail is zeros after 0xFF fill; only the counting is tested
  const Lines lines = Trim({"A.nds", "B.nds"});
  EXPECT_EQ(lines[4], "Total size of files untrimmed = 3072.00MB (3221225472 bytes)");
  // Two trimmed ROMs of 65536 bytes remain: 3221225472 - 131072 = 3221094400 bytes, or 3071.875
  // MB, shown as 3071.88.
  EXPECT_EQ(lines[6], "Total of space saved = 3071.88MB (3221094400 bytes)");
}

// A.nds comes first in the list, so the trimmed B.nds shows that the failure ended only its own
// entry and not the run.
TEST_F(TrimPlainRomTest, AnEntryThatFailsHasItsLinesStaysSelectedAndTheRunGoesOn) {
  RomSpec bad = RomOfSize();
  auto bytes = test::BuildRom(bad);
  // This is the top byte of the used size: 0x80 there adds 2147483648 to the 65536 already stated,
  // giving the 2147549184 in the message.
  bytes[0x83] = 0x80;  // used size of 2 GiB or more
  test::WriteBytes(Src("A.nds"), bytes);
  test::WriteRom(Src("B.nds"), RomOfSize());
  state.SourceFileList = ReadSourceFileList(source);
  state.SourceFileList.SelectAll();
  host.options.PermanentTrim = true;
  TrimFiles(state, host);
  const Lines lines = state.StatusLog.Lines();
  // One start line, two for A.nds, one for B.nds, the count and three totals make eight; the
  // indices below rest on that layout.
  ASSERT_EQ(lines.size(), 8U) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "Error handling A.nds, skipping file");
  EXPECT_EQ(lines[2], "Reason: Cannot trim " + Src("A.nds") +
                          ": its header states a used size of 2147549184 bytes, which is not a valid ROM size");
  EXPECT_EQ(lines[3], "Trimmed B.nds Saved : 0.13 MB");
  EXPECT_EQ(lines[4], "Successfully trimmed 1 roms");
  EXPECT_EQ(ReadBytes(Src("A.nds")), bytes);
  // The list is read afresh; only the entry that failed is selected in it.
  EXPECT_TRUE(state.SourceFileList.entries[0].selected);
  EXPECT_FALSE(state.SourceFileList.entries[1].selected);
  EXPECT_EQ(state.failedEntries, 1U);
}

// A .zip in the middle of the name does not make an archive of it, and _trim goes in front of the
// last extension only. Game.nds.bak gets no line of its own: the count follows at index 2 and
// stays at 1.
TEST_F(TrimPlainRomTest, OnlyTheLastExtensionDecidesTheKind) {
  test::WriteRom(Src("Game.zip.nds"), RomOfSize());
  test::WriteRom(Src("Game.nds.bak"), RomOfSize());
  const Lines lines = Trim({"Game.zip.nds", "Game.nds.bak"});
  EXPECT_EQ(lines[1], "Trimmed Game.zip_trim.NDS Saved : 0.13 MB");
  EXPECT_EQ(lines[2], "Successfully trimmed 1 roms");
}

}  // namespace
}  // namespace kelvra
