/*
 * Runs every placement mode against ROMs whose tail, the bytes past the trimmed size, holds one
 * byte of data, and expects the run to refuse the cut, name that byte's offset and keep the
 * source's bytes. SetUp turns the mode into host options and state, WriteSource puts the ROM down
 * plain or packed, and the test then checks the log and the source, output and temp folders. A
 * second test switches the padding check off and expects such a tail to be cut in each mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "state/release_database.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/trim_fixture.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;

constexpr std::uint32_t kUsed = 0x10000;  // the trimmed size of the ROM below
// The tail is 0x40000 - 0x10000 = 0x30000 bytes, the 196608 that the last test expects as saved.
constexpr std::uint64_t kFileSize = 0x40000;

// How a trim places its result: every mode must refuse a tail that holds data.
struct Mode {
  // Becomes the suffix of the test's name, so gtest needs it unique and purely alphanumeric.
  const char* name;
  std::optional<ArchiveKind> archive;
  bool permanent = false;
  bool output = false;
  bool separate = false;
  bool quickRename = false;
};

// The flags are positional, in the order permanent, output, separate, quickRename; a field added
// anywhere but at the end of Mode would shift their meaning.
const Mode kModes[] = {
    {"Beside", std::nullopt},
    {"Permanent", std::nullopt, true},
    {"Output", std::nullopt, false, true},
    {"GameFolder", std::nullopt, false, true, true},
    {"QuickRename", std::nullopt, false, false, false, true},
    {"PermanentQuickRename", std::nullopt, true, false, false, true},
    {"Zip", ArchiveKind::Zip},
    {"ZipOutput", ArchiveKind::Zip, false, true},
    {"ZipQuickRename", ArchiveKind::Zip, false, false, false, true},
    {"Rar", ArchiveKind::Rar},
    {"SevenZip", ArchiveKind::SevenZip},
    {"SevenZipGameFolder", ArchiveKind::SevenZip, false, true, true},
};

// One byte that is not fill, at the first byte of the tail or at its very end.
struct Damage {
  std::uint8_t fill;
  std::uint64_t offset;
  std::uint8_t value;
};

const Damage kDamages[] = {
    {0xFF, kUsed, 0x00},          // the other fill value still counts as data
    {0xFF, kFileSize - 1, 0x5A},  // the last byte
    {0x00, kUsed + 4097, 0xFF},   // not at a block boundary
    {0x00, kUsed, 0x01},
};

class TrimPaddingTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    const Mode& mode = GetParam();
    output = fixture.dir.Folder("out");
    fixture.host.options.PermanentTrim = mode.permanent;
    fixture.host.options.UseCustomOutput = mode.output;
    // Set even when the mode uses no output folder, so the test can demand that this folder is
    // empty in every mode.
    fixture.host.options.CustomOutputPath = output;
    fixture.host.options.SeparateFolders = mode.separate;
    fixture.state.QuickRename = mode.quickRename;
    // The release comes from text in memory and the flag is set by hand, so the fixture writes no
    // database file.
    fixture.state.ReleaseDatabase = ReleaseDatabase::Parse("[SPACEGAMEAXYEA3F]\nRelease No=7\nName=Game\n");
    fixture.state.ReleaseDatabaseLoaded = true;
  }

  // Writes the ROM (inside an archive for the archive modes); the source's file name.
  std::string WriteSource(const std::vector<std::uint8_t>& rom) {
    const Mode& mode = GetParam();
    if (!mode.archive) {
      WriteBytes(fixture.source + "/a.nds", rom);
      return "a.nds";
    }
    std::string name = std::string("a") + ExtensionOf(*mode.archive);
    WriteArchive(*mode.archive, fixture.source + "/" + name, {FileEntry("a.nds", rom)});
    return name;
  }

  TrimFixture fixture;
  std::string output;
};

TEST_P(TrimPaddingTest, OneByteThatIsNotFillKeepsTheRomUncut) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(std::to_string(damage.offset));
    RomSpec spec;
    spec.usedSize = kUsed;
    spec.fileSize = kFileSize;
    spec.fill = damage.fill;
    std::vector<std::uint8_t> rom = BuildRom(spec);
    rom[damage.offset] = damage.value;
    const std::string name = WriteSource(rom);
    const std::vector<std::uint8_t> before = ReadBytes(fixture.source + "/" + name);

    const Lines lines = fixture.Trim({name});
    // The source keeps every byte (a plain quick rename may have given it the new name).
    const Lines sources = ListTree(fixture.source);
    // Index 0 below relies on there being exactly one file; a trimmed copy left beside the source
    // would also fail here.
    ASSERT_EQ(sources.size(), 1U) << ::testing::PrintToString(sources);
    const std::string refusal = "Not trimmed: " + (GetParam().archive ? "a.nds in " + name : sources[0]) +
                                " holds data after its trimmed size (first byte that is not padding at offset " +
                                std::to_string(damage.offset) + "), nothing was cut";
    EXPECT_NE(std::find(lines.begin(), lines.end(), refusal), lines.end()) << ::testing::PrintToString(lines);
    // The log ends with the count and three totals, so the count is fourth from the end however
    // many lines precede it.
    EXPECT_EQ(lines[lines.size() - 4], "Successfully trimmed 0 roms");
    EXPECT_EQ(lines.back(), "Total of space saved = 0.00MB (0 bytes)");
    EXPECT_EQ(ReadBytes(fixture.source + "/" + sources[0]), before);
    EXPECT_TRUE(ListTree(output).empty()) << ::testing::PrintToString(ListTree(output));
    EXPECT_TRUE(ListTree(fixture.state.TempFolder).empty());
    // All damages share one fixture. A renamed source would not be overwritten by the next
    // WriteSource, and the folder would then hold two files.
    std::filesystem::remove(fixture.source + "/" + sources[0]);
  }
}

TEST_P(TrimPaddingTest, WithTheCheckOffTheTailIsCutAsBefore) {
  fixture.host.options.paddingCheck = false;
  RomSpec spec;
  spec.usedSize = kUsed;
  spec.fileSize = kFileSize;
  std::vector<std::uint8_t> rom = BuildRom(spec);
  rom[kFileSize - 1] = 0x42;
  const Lines lines = fixture.Trim({WriteSource(rom)});
  EXPECT_EQ(lines[lines.size() - 4], "Successfully trimmed 1 roms") << ::testing::PrintToString(lines);
  // 262144 - 65536 = 196608 bytes, or 0.1875 MB, shown as 0.19. Archive modes expect the same
  // figure, so the saving counts the ROM's bytes and not the archive's.
  EXPECT_EQ(lines.back(), "Total of space saved = 0.19MB (196608 bytes)");
}

INSTANTIATE_TEST_SUITE_P(EveryMode, TrimPaddingTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& mode) { return std::string(mode.param.name); });

}  // namespace
}  // namespace kelvra
