/*
 * Builds small ROM images in a temporary folder, opens them and checks what is derived from the
 * header, the banner and the file length: key, trimmed size, wifi block, checksum and the end of
 * the named extents. The size table is run twice, once on complete files and once on files cut
 * after the last byte the reads need, with the full length passed separately. Header values are
 * often set apart from the real file size, so a test can claim sizes far beyond what is on disk.
 * The last test fills a record in memory and needs no file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "rom/nds_rom.h"
#include "support/ownership_probe.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::RomOfSize;
using test::RomSpec;
using test::TempDir;

// Stores v lowest byte first, so 0x80000000 becomes 00 00 00 80. It overwrites in place and does
// not grow the vector: at + 3 must already be a valid index.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

TEST(RomKey, TitleGameCodeAndChecksum) {
  struct Case {
    std::string title;
    std::string gameCode;
    std::uint16_t crc;
    std::string expected;
  };
  // The key is the title up to its first NUL, the game code, then the checksum in upper-case hex
  // without leading zeros, so 0x0A3F ends as A3F and 0 as 0. A title of twelve letters has no NUL
  // and is taken whole. The game code keeps its NULs, which is why those strings are built with
  // explicit lengths: a plain literal would stop at the first one.
  const std::vector<Case> cases = {
      {"SPACEGAME", "AXYE", 0x0A3F, "SPACEGAMEAXYEA3F"},
      {"ABCDEFGHIJKL", "AXYE", 0x00FF, "ABCDEFGHIJKLAXYEFF"},
      {std::string("AB\0CD", 5), "AXYE", 0, "ABAXYE0"},
      {"T", std::string("A\0\0E", 4), 0xABCD, std::string("TA\0\0EABCD", 9)},
  };
  TempDir dir;
  for (const auto& c : cases) {
    RomSpec spec;
    spec.title = c.title;
    spec.gameCode = c.gameCode;
    spec.secureAreaCrc = c.crc;
    test::WriteRom(dir / "r.nds", spec);
    auto rom = OpenRom(dir / "r.nds");
    EXPECT_EQ(RomKey(*rom), c.expected);
  }
}

TEST(OpenRom, UnreadableOrShortFilesGiveZeroHeaderAndBanner) {
  TempDir dir;
  auto missing = OpenRom(dir / "missing.nds");
  // A zero header gives an empty title, four NULs for the game code and "0" for the checksum.
  EXPECT_EQ(RomKey(*missing), std::string("\0\0\0\0", 4) + "0");
  // In a file that has a header, used size 0 falls back to the chip capacity, 131072 for capacity
  // 0. With no file at all the answer has to be 0 instead.
  EXPECT_EQ(TrimmedSize(*missing), 0);
  EXPECT_FALSE(HasWifiBlock(*missing));

  // One byte short of the 0x200-byte header. If the partial read were kept, the key would begin
  // with the letter A.
  test::WriteText(dir / "short.nds", std::string(511, 'A'));
  auto shortRom = OpenRom(dir / "short.nds");
  EXPECT_EQ(RomKey(*shortRom), std::string("\0\0\0\0", 4) + "0");

  test::WriteText(dir / "empty.nds", "");
  auto empty = OpenRom(dir / "empty.nds");
  EXPECT_EQ(TrimmedSize(*empty), 0);
}

// A FIFO where a ROM should be: read as an empty file at once, never waiting for a writer.
TEST(OpenRom, AFifoReadsAsAnEmptyFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "game.nds").c_str(), 0644), 0);
  // Set up before OpenRom and asked after CloseRom, so that whatever opening takes and closing
  // gives back lies between the two.
  const test::OwnershipProbe probe({dir.Path()});
  auto rom = OpenRom(dir / "game.nds");
  EXPECT_EQ(RomKey(*rom), std::string("\0\0\0\0", 4) + "0");
  EXPECT_EQ(TrimmedSize(*rom), 0);
  EXPECT_FALSE(HasWifiBlock(*rom));
  CloseRom(rom);
  EXPECT_EQ(probe.Leaks(), std::vector<std::string>{});
}

TEST(OpenRom, BannerReadOnlyWhenItLiesWhollyInTheFile) {
  TempDir dir;
  RomSpec spec;
  spec.iconOffset = 0x1000;
  test::WriteRom(dir / "r.nds", spec);
  auto rom = OpenRom(dir / "r.nds");
  EXPECT_EQ(rom->banner[0], 0x80);
  // Checking the last byte as well as the first shows that the read covered the whole banner and
  // not just its beginning.
  EXPECT_EQ(rom->banner[kBannerSize - 1], 0x80 + (kBannerSize - 1) % 0x40);

  spec.iconOffset = static_cast<std::uint32_t>(spec.fileSize - 0x100);  // runs past the end
  auto bytes = test::BuildRom(spec);
  test::WriteBytes(dir / "r2.nds", bytes);
  auto past = OpenRom(dir / "r2.nds");
  // The 0x100 bytes that do lie in the file must not show up either: a banner is taken whole or
  // left zero.
  for (auto b : past->banner) {
    ASSERT_EQ(b, 0);
  }
}

TEST(OpenRom, HugeIconOffsetIsARunEndingError) {
  TempDir dir;
  RomSpec spec;
  // The first offset that no longer fits a signed 32-bit integer. Unlike an offset merely past the
  // end of the file, which leaves the banner zero, this one makes OpenRom throw.
  spec.iconOffset = 0x80000000U;
  test::WriteRom(dir / "r.nds", spec);
  EXPECT_THROW(OpenRom(dir / "r.nds"), IoError);
}

// One image and its two expected answers. They are separate because a detected block does not
// always add to the size: ZeroUsedBlockDropped expects wifi true and the bare chip capacity.
struct SizeCase {
  const char* name;
  RomSpec spec;
  std::int32_t trimmed;
  bool wifi;
};

class TrimmedSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TrimmedSizeTest, MatchesTheHeaderRules) {
  TempDir dir;
  test::WriteRom(dir / "r.nds", GetParam().spec);
  auto rom = OpenRom(dir / "r.nds");
  EXPECT_EQ(HasWifiBlock(*rom), GetParam().wifi);
  EXPECT_EQ(TrimmedSize(*rom), GetParam().trimmed);
}

// An unpack that has written only the first bytes the reads reach gets the same answers for
// the image's full length.
TEST_P(TrimmedSizeTest, TheFirstBytesTheReadsReachTellTheSame) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes = test::BuildRom(GetParam().spec);
  const auto length = static_cast<std::int64_t>(bytes.size());
  test::WriteBytes(dir / "whole.nds", bytes);
  const UniqueFd whole = UniqueFd::Open(dir / "whole.nds", {});
  // The end of the byte range that the header, banner and block reads touch. It is taken from the
  // complete file so that the shortened copy can be cut exactly there.
  const std::int64_t reads = RomReadsEnd(*ReadRom(whole, "whole.nds"), whole, length);
  // Must stop the test on failure, since bytes.begin() + reads would otherwise run past the
  // vector. It matters for headers such as UsedBeyondLength, which name 0x30000 bytes in a file of
  // 0x20000.
  ASSERT_LE(reads, length);
  test::WriteBytes(dir / "head.nds", {bytes.begin(), bytes.begin() + reads});
  const UniqueFd head = UniqueFd::Open(dir / "head.nds", {});
  const RomRecord rom = ReadRom(head, "head.nds");
  EXPECT_EQ(rom->header, ReadRom(whole, "whole.nds")->header);
  EXPECT_EQ(rom->banner, ReadRom(whole, "whole.nds")->banner);
  // The full length is passed in because the shortened file's own size would give other answers,
  // for instance no room for a block after the used size.
  EXPECT_EQ(HasWifiBlock(*rom, head, length), GetParam().wifi);
  EXPECT_EQ(TrimmedSize(*rom, head, length), GetParam().trimmed);
}

// dsiUsed is just a header value and does not change the file's length, so the table can set it
// below the used size or beyond the end of the file.
RomSpec Dsi(std::uint8_t unit, std::uint32_t used, std::uint32_t dsiUsed, std::uint64_t fileSize, bool wifi) {
  RomSpec s = RomOfSize(used, fileSize, wifi);
  s.unitCode = unit;
  s.dsiUsedSize = dsiUsed;
  return s;
}

// Used size 0: the block test reads offset 2, the title's third byte.
RomSpec ZeroUsed(bool blockByte) {
  RomSpec s = RomOfSize(0, 0x4000);
  s.iconOffset = 0;
  s.capacity = 0;  // 128 KiB chip
  // The letter C at offset 2 counts as the start of a block; with the shorter title that byte is
  // zero, which does not.
  s.title = blockByte ? "ABC" : "AB";
  return s;
}

// A block adds 136 bytes and is recognised by the byte two past the used size, so a file one or
// two bytes longer has none. The result is not limited to the file length: WifiBlockCutShort has
// 0x10032 bytes and still expects 0x10088. For DSi unit codes the larger of the two totals counts,
// so 0x8000 against 0x10000 gives 0x10000.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimmedSizeTest,
    ::testing::Values(SizeCase{"UsedEqualsLength", RomOfSize(0x10000, 0x10000), 0x10000, false},
                      SizeCase{"PlainTail", RomOfSize(0x10000, 0x20000), 0x10000, false},
                      SizeCase{"ZeroFill", RomOfSize(0x10000, 0x20000, false, 0x00), 0x10000, false},
                      SizeCase{"WifiBlock", RomOfSize(0x10000, 0x20000, true), 0x10000 + 136, true},
                      SizeCase{"WifiBlockCutShort", RomOfSize(0x10000, 0x10000 + 50, true), 0x10000 + 136, true},
                      SizeCase{"OneByteLonger", RomOfSize(0x10000, 0x10001, true), 0x10000, false},
                      SizeCase{"TwoBytesLonger", RomOfSize(0x10000, 0x10002, true), 0x10000, false},
                      SizeCase{"UsedBeyondLength", RomOfSize(0x30000, 0x20000), 0x30000, false},
                      SizeCase{"ZeroUsedCapacityRule", ZeroUsed(false), 131072, false},
                      SizeCase{"ZeroUsedBlockDropped", ZeroUsed(true), 131072, true},
                      // DSi images keep their DSi area; unit code 0 ignores 0x210.
                      SizeCase{"DsiEnhanced", Dsi(0x02, 0x10000, 0x18000, 0x20000, false), 0x18000, false},
                      SizeCase{"DsiOnlyWithWifi", Dsi(0x03, 0x10000, 0x18000, 0x20000, true), 0x18000 + 136, true},
                      SizeCase{"DsiTotalBeyondFile", Dsi(0x02, 0x10000, 0x28000, 0x20000, false), 0x28000, false},
                      SizeCase{"DsiTotalBelowUsed", Dsi(0x02, 0x10000, 0x8000, 0x20000, false), 0x10000, false},
                      SizeCase{"DsFieldIgnored", Dsi(0x00, 0x10000, 0x18000, 0x20000, false), 0x10000, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TrimmedSize, ZeroUsedWithCapacitySevenIs16MiB) {
  TempDir dir;
  RomSpec spec = RomOfSize(0, 0x1000);
  spec.iconOffset = 0;
  // The capacity is 128 KiB shifted left by this value: 131072 * 128 = 16777216.
  spec.capacity = 7;
  spec.title = std::string("AB\xFF", 3);  // offset 2 holds 0xFF: no block
  test::WriteRom(dir / "r.nds", spec);
  auto rom = OpenRom(dir / "r.nds");
  EXPECT_FALSE(HasWifiBlock(*rom));
  EXPECT_EQ(TrimmedSize(*rom), 16777216);
  EXPECT_EQ(ChipCapacity(*rom), 16777216);
}

TEST(TrimmedSize, HugeCapacityNeverCutsAFile) {
  TempDir dir;
  RomSpec spec = RomOfSize(0, 0x1000);
  spec.iconOffset = 0;
  // 128 KiB shifted by 20 is 2^37, which does not fit the 32-bit result. Truncation would give 0
  // and cut away the whole file, so the value is held at INT32_MAX.
  spec.capacity = 20;
  test::WriteRom(dir / "r.nds", spec);
  auto rom = OpenRom(dir / "r.nds");
  EXPECT_EQ(TrimmedSize(*rom), INT32_MAX);
}

TEST(TrimmedSize, UsedSizeOf2GiBIsARunEndingError) {
  TempDir dir;
  auto bytes = test::BuildRom(RomOfSize(0x10000, 0x20000));
  // Patched into the finished image, so the header claims 2 GiB while the file stays at 0x20000
  // bytes. Opening still works; the error comes when the size is asked for.
  PutLe32(bytes, 0x80, 0x80000000U);
  test::WriteBytes(dir / "r.nds", bytes);
  auto rom = OpenRom(dir / "r.nds");
  EXPECT_THROW(TrimmedSize(*rom), IoError);

  // The used size of 0x10000 is valid here, so the error has to come from the DSi total.
  RomSpec dsi = Dsi(0x02, 0x10000, 0x90000000U, 0x20000, false);
  test::WriteRom(dir / "d.nds", dsi);
  auto dsiRom = OpenRom(dir / "d.nds");
  EXPECT_THROW(TrimmedSize(*dsiRom), IoError);
}

TEST(HeaderChecksum, DetectsAHeaderThatIsNotADsHeader) {
  TempDir dir;
  RomSpec good;
  test::WriteRom(dir / "good.nds", good);
  RomSpec bad;
  bad.validChecksum = false;
  test::WriteRom(dir / "bad.nds", bad);
  EXPECT_TRUE(HeaderChecksumValid(*OpenRom(dir / "good.nds")));
  EXPECT_FALSE(HeaderChecksumValid(*OpenRom(dir / "bad.nds")));
  // The standard check value of this CRC-16 variant.
  const std::string digits = "123456789";
  // 0x4B37 belongs to the variant that starts from 0xFFFF with the reflected polynomial 0xA001.
  // Starting from 0 would give 0xBB3D.
  EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0x4B37);
}

TEST(TrimmedSize, SeesTheFileAsItIsNowButTheHeaderAsItWas) {
  TempDir dir;
  test::WriteRom(dir / "r.nds", RomOfSize(0x10000, 0x20000));
  auto rom = OpenRom(dir / "r.nds");
  // Cuts the file at its used size after opening, so TrimmedSize finds no tail left to look at for
  // a block.
  std::filesystem::resize_file(dir / "r.nds", 0x10000);
  EXPECT_EQ(TrimmedSize(*rom), 0x10000);
  EXPECT_EQ(RomKey(*rom), "SPACEGAMEAXYEA3F");
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

TEST(HeaderExtentsEnd, IsTheEndOfEverythingTheHeaderNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    std::uint16_t bannerVersion;
    std::uint8_t unitCode;
    std::int64_t end;
  };
  // The result is the largest offset plus size, and at least the header's 0x200. The banner has no
  // size field, so its length follows from its version: 0x840 for version 1, 0x23C0 for 0x0103. In
  // the last case a 32-bit sum would wrap to 0xF0 and the answer would drop to 0x200.
  const std::vector<Case> cases = {
      {"nothing named: the header itself", {}, 0, 0, 0x200},
      {"ARM9", {{header::kArm9Offset, 0x4000}, {header::kArm9Size, 0x800}}, 0, 0, 0x4800},
      {"ARM7 beyond ARM9",
       {{header::kArm9Offset, 0x4000},
        {header::kArm9Size, 0x800},
        {header::kArm7Offset, 0x8000},
        {header::kArm7Size, 4}},
       0,
       0,
       0x8004},
      {"file name table", {{header::kFntOffset, 0x9000}, {header::kFntSize, 0x10}}, 0, 0, 0x9010},
      {"file allocation table", {{header::kFatOffset, 0xA000}, {header::kFatSize, 0x20}}, 0, 0, 0xA020},
      {"a size of zero names nothing", {{header::kFatOffset, 0xA000}}, 0, 0, 0x200},
      {"icon/title, first version", {{header::kIconOffset, 0x1000}}, 1, 0, 0x1840},
      {"icon/title, DSi version", {{header::kIconOffset, 0x1000}}, 0x0103, 0, 0x1000 + 0x23C0},
      {"ARM9i counts for a DSi ROM", {{header::kArm9iOffset, 0x30000}, {header::kArm9iSize, 0x100}}, 0, 2, 0x30100},
      {"ARM7i counts for a DSi ROM", {{header::kArm7iOffset, 0x38000}, {header::kArm7iSize, 0x100}}, 0, 3, 0x38100},
      {"but not for a DS ROM", {{header::kArm9iOffset, 0x30000}, {header::kArm9iSize, 0x100}}, 0, 0, 0x200},
      {"32-bit fields never wrap",
       {{header::kArm9Offset, 0xFFFFFFF0}, {header::kArm9Size, 0x100}},
       0,
       0,
       std::int64_t{0xFFFFFFF0} + 0x100},
  };
  for (const Case& c : cases) {
    // A new record for each case; fields a case does not list must read as zero, so this relies on
    // header and banner starting out zeroed.
    NDS_RomRecType rom;
    for (const auto& [at, value] : c.fields) {
      for (std::size_t i = 0; i < 4; ++i) {
        rom.header[at + i] = static_cast<std::uint8_t>(value >> (8U * i));
      }
    }
    rom.header[header::kUnitCode] = c.unitCode;
    // The version is the banner's first two bytes, low byte first: 0x0103 is stored as 03 01.
    rom.banner[0] = static_cast<std::uint8_t>(c.bannerVersion);
    rom.banner[1] = static_cast<std::uint8_t>(c.bannerVersion >> 8U);
    EXPECT_EQ(HeaderExtentsEnd(rom), c.end) << c.name;
  }
}

}  // namespace
}  // namespace kelvra
