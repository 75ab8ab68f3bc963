/*
 * Checks how the bytes behind a ROM's data are judged: none, one repeated fill byte, or data. Each
 * tail in the table goes through the incremental checker in several chunk sizes and then through
 * the file check, and all must agree. Offsets in the results count from the start of the file, so
 * the table's are shifted before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"
#include "util/padding_check.h"

namespace kelvra {
namespace {

// `fill` is compared only where `kind` is Fill; in the other rows it has no effect.
struct TailCase {
  const char* name;
  std::vector<std::uint8_t> tail;
  PaddingKind kind;
  std::uint8_t fill;
  std::int64_t firstData;  // offset within the tail, -1 for none
};

// The default `at` is never below `size`, so without it the bytes stay uniform.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t fill, std::size_t at = SIZE_MAX,
                                 std::uint8_t value = 0) {
  std::vector<std::uint8_t> bytes(size, fill);
  if (at < size) {
    bytes[at] = value;
  }
  return bytes;
}

// NOLINTNEXTLINE(cert-err58-cpp): a test table; a failed allocation here ends the test program anyway
const TailCase kTails[] = {
    {"Empty", {}, PaddingKind::None, 0xFF, -1},
    {"AllFF", Filled(100003, 0xFF), PaddingKind::Fill, 0xFF, -1},
    {"AllZero", Filled(100003, 0x00), PaddingKind::Fill, 0x00, -1},
    {"OneByteFF", Filled(1, 0xFF), PaddingKind::Fill, 0xFF, -1},
    {"DataFirst", Filled(4096, 0xFF, 0, 0x12), PaddingKind::Data, 0xFF, 0},
    {"MixedFills", Filled(4096, 0xFF, 64, 0x00), PaddingKind::Data, 0xFF, 64},
    {"OtherFillFirst", Filled(4096, 0xFF, 0, 0x00), PaddingKind::Data, 0xFF, 0},
    {"LastByte", Filled(100003, 0x00, 100002, 0x80), PaddingKind::Data, 0x00, 100002},
    {"InsideABlock", Filled(100003, 0xFF, 70001, 0xFE), PaddingKind::Data, 0xFF, 70001},
};

class PaddingTail : public ::testing::TestWithParam<TailCase> {};

// The same answer whether the tail comes in one piece, in odd chunks, or from a file.
TEST_P(PaddingTail, SameAnswerInChunksAndFromAFile) {
  const TailCase& c = GetParam();
  constexpr std::int64_t kStart = 1000;
  // The row with data at 70001 must report 71001; -1 stays as it is, since it is no offset.
  const std::int64_t expectedOffset = c.firstData < 0 ? -1 : kStart + c.firstData;
  // The first size exceeds every tail and feeds it whole. The odd ones, 63 and 4099, put chunk
  // borders at unaligned places.
  for (const std::size_t chunk : {std::size_t{1} << 30U, std::size_t{1}, std::size_t{63}, std::size_t{4099}}) {
    SCOPED_TRACE(chunk);
    PaddingChecker checker(kStart);
    // An empty tail never reaches Feed, so a fresh checker must already answer None.
    for (std::size_t i = 0; i < c.tail.size(); i += chunk) {
      checker.Feed(std::span(c.tail).subspan(i, std::min(chunk, c.tail.size() - i)));
    }
    EXPECT_EQ(checker.Result().kind, c.kind);
    EXPECT_EQ(checker.Result().firstDataOffset, expectedOffset);
    if (c.kind == PaddingKind::Fill) {
      EXPECT_EQ(checker.Result().fill, c.fill);
    }
  }
  test::TempDir dir;
  // The head is data and never looked at. (Sized at once: GCC 12's release build misreads an insert.)
  std::vector<std::uint8_t> file(static_cast<std::size_t>(kStart) + c.tail.size(), 0x33);
  // The tail begins exactly at kStart. The 0x33 bytes before it would turn every answer into data
  // if the check began too early.
  std::copy(c.tail.begin(), c.tail.end(), file.begin() + static_cast<std::ptrdiff_t>(kStart));
  test::WriteBytes(dir / "rom.nds", file);
  const PaddingResult result = CheckFilePadding(dir / "rom.nds", kStart);
  EXPECT_EQ(result.kind, c.kind);
  EXPECT_EQ(result.firstDataOffset, expectedOffset);
}

INSTANTIATE_TEST_SUITE_P(Tails, PaddingTail, ::testing::ValuesIn(kTails),
                         [](const ::testing::TestParamInfo<TailCase>& tail) { return std::string(tail.param.name); });

TEST(PaddingCheck, AFileThatCannotBeReadRaises) {
  test::TempDir dir;
  EXPECT_THROW(CheckFilePadding(dir / "missing.nds", 0), IoError);
  // A uniform tail is named by its byte in hex, a mixed one by a word, whatever its fill field
  // holds.
  EXPECT_EQ(PaddingName({PaddingKind::Fill, 0x00, -1}), "0x00");
  EXPECT_EQ(PaddingName({PaddingKind::Data, 0xFF, 5}), "data");
}

}  // namespace
}  // namespace kelvra
