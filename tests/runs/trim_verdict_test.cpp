// Identify says what a trim with the same options does: one verdict for both, over ROMs that
// are cut, already trimmed, refused for each reason, and files that are no ROM at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "identify/identify_rom.h"
#include "state/app_state.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "trim/trim_run.h"

namespace kelvra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The image is taken by value, so the caller's copy keeps its padding, and at() throws on an
// offset past the end instead of writing there. A byte set at 0x20000 is the offset 131072 that
// the data_in_tail row expects in both messages.
Bytes WithDataAt(Bytes rom, std::size_t offset) {
  rom.at(offset) = 0x12;
  return rom;
}

test::RomSpec BadChecksum() {
  test::RomSpec spec = test::RomOfSize();
  spec.validChecksum = false;
  return spec;
}

// The used size stays at 65536 while the icon starts at 0x18000, which is 98304. Both expected
// messages name byte 100416 as the end of the data, 2112 bytes after that start, so the check
// covers the whole icon and not just its offset.
test::RomSpec IconBeyondUsedSize() {
  test::RomSpec spec = test::RomOfSize();
  spec.iconOffset = 0x18000;
  return spec;
}

// One row holds the input, the options and the outcome of both commands, so a changed message or
// rule has to be changed here for identify and trim together.
struct VerdictCase {
  const char* name;
  Bytes rom;
  bool inPlace;       // else a "_trim.NDS" copy
  bool inZip;         // the ROM is "x.nds" inside "x.zip"
  std::string said;   // identify's verdict line
  std::string done;   // the trim's line about it
  std::int64_t left;  // the ROM's length after the trim, in place or in the output; -1: no output
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<VerdictCase> Cases() {
  const Bytes full = test::BuildRom(test::RomOfSize());
  const Bytes bad = test::BuildRom(BadChecksum());
  // The default ROM is 196608 bytes long with 65536 used, so 131072 can go. That is 0.125 MB,
  // shown as 0.13.
  const std::string save = "  Trimmed size : 0.06MB (65536 bytes), a trim would save 0.13MB (131072 bytes)";
  // Refused ROMs report their full length as the trimmed size; the trailing comma lets each row
  // append its own reason.
  const std::string whole = "  Trimmed size : 0.19MB (196608 bytes), ";
  // The same ROM with a bad checksum appears three times because the outcome depends on where the
  // result goes: in place it is refused, as a copy it is cut to 0x10000, and out of a zip it is
  // placed whole at 0x30000.
  return {
      {"cut", full, true, false, save, "Trimmed x.nds Saved : 0.13 MB", 0x10000},
      {"trimmed", test::BuildRom(test::RomOfSize(0x10000, 0x10000)), true, false,
       "  Trimmed size : 0.06MB (65536 bytes), already trimmed", "File already trimmed, skipping...", 0x10000},
      {"prose", test::ProseBytes(0x3000), true, false,
       "  Not a DS ROM: no valid DS header checksum, and nothing after the used size to cut",
       "x.nds is not a Nintendo DS ROM, skipping", 0x3000},
      {"data_in_tail", WithDataAt(full, 0x20000), true, false,
       whole + "a trim would refuse it: data after the used size (first byte that is not padding at offset 131072)",
       "Not trimmed: x.nds holds data after its trimmed size (first byte that is not padding at offset 131072), "
       "nothing was cut",
       0x30000},
      {"header_names_more", test::BuildRom(IconBeyondUsedSize()), false, false,
       whole + "a trim would refuse it: the header names data up to byte 100416, beyond the used size of 65536 bytes",
       "Not trimmed: the header of x.nds names data up to byte 100416, beyond its used size of 65536 bytes; file "
       "left unchanged",
       -1},
      {"bad_checksum_in_place", bad, true, false,
       whole + "a trim in place would refuse it: no valid DS header checksum",
       "Not trimmed: x.nds has no valid DS header checksum, file left unchanged", 0x30000},
      {"bad_checksum_copy", bad, false, false, save, "Trimmed x_trim.NDS Saved : 0.13 MB", 0x10000},
      {"bad_checksum_in_zip", bad, false, true, whole + "a trim would place it whole: no valid DS header checksum",
       "Unpacked, and trimmed x.nds; Saved : 0.00 MB", 0x30000},
      {"prose_in_zip", test::ProseBytes(0x3000), false, true,
       "  Not a DS ROM: no valid DS header checksum, and nothing after the used size to cut",
       "x.nds in x.zip is not a Nintendo DS ROM, skipping", -1},
  };
}

class TrimVerdictTest : public ::testing::TestWithParam<VerdictCase> {
 protected:
  // Declared first because source is initialised from it, and members are initialised in the order
  // of declaration.
  test::TempDir dir;
  std::string source = dir.Folder("roms");
  AppState state;
  test::TestHost host;

  void SetUp() override {
    state.SetProgramFolder(dir.Folder("prog"));
    state.SourceFolder = source;
  }

  // Clearing the log first means the returned lines belong to this run alone. The folder is read
  // again each time, so the list matches what is on disk at that moment.
  Lines Run(const std::string& entry, void (*run)(AppState&, RunHost&)) {
    state.StatusLog.ClearLog();
    state.SourceFileList = ReadSourceFileList(source);
    state.SourceFileList.SelectNames({entry});
    run(state, host);
    return state.StatusLog.Lines();
  }
};

// A line must match in full, but other lines in the log are ignored.
bool Holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_P(TrimVerdictTest, IdentifySaysWhatTheTrimDoes) {
  const VerdictCase& c = GetParam();
  const std::string entry = c.inZip ? "x.zip" : "x.nds";
  if (c.inZip) {
    test::WriteZip(source + "/x.zip", {test::FileEntry("x.nds", c.rom)});
  } else {
    test::WriteBytes(source + "/x.nds", c.rom);
  }
  // Set once before both runs, so identify and trim judge the ROM under the same options.
  host.options.PermanentTrim = c.inPlace;

  // Identify has to go first: an in-place trim changes x.nds, and a verdict taken afterwards would
  // describe the cut file.
  const Lines said = Run(entry, [](AppState& s, RunHost& h) { IdentifyRom(s, h); });
  EXPECT_TRUE(Holds(said, c.said)) << ::testing::PrintToString(said);
  const Lines done = Run(entry, [](AppState& s, RunHost& h) { TrimFiles(s, h); });
  EXPECT_TRUE(Holds(done, c.done)) << ::testing::PrintToString(done);

  // The trimmed ROM: in place, as the copy, or out of the archive beside it.
  const std::string result = source + (c.inPlace ? "/x.nds" : c.inZip ? "/x.nds" : "/x_trim.NDS");
  // A refused copy must leave no x_trim.NDS, and a zip entry that is no ROM must not be unpacked
  // beside its archive.
  if (c.left < 0) {
    EXPECT_FALSE(std::filesystem::exists(result));
  } else {
    const Bytes after = test::ReadBytes(result);
    // This has to stop the test on a mismatch, since the comparison below reads as many bytes from
    // c.rom as the result holds.
    ASSERT_EQ(static_cast<std::int64_t>(after.size()), c.left);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), c.rom.begin()));
  }
  if (!c.inPlace && !c.inZip) {
    EXPECT_EQ(test::ReadBytes(source + "/x.nds"), c.rom);  // a copy never touches its source
  }
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Verdicts, TrimVerdictTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<VerdictCase>& row) { return row.param.name; });

}  // namespace
}  // namespace kelvra
