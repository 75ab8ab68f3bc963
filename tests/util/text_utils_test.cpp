/*
 * Fixes the edge cases of the text helpers by comparing results with literal texts: absent
 * matches, widths already reached, negative numbers, bytes outside ASCII and early zero bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/text_utils.h"

namespace kelvra {
namespace {

TEST(ReplaceText, ReplacesOnlyTheFirstOccurrenceAndYieldsEmptyWhenAbsent) {
  struct Case {
    const char* source;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  // In the last case the match at position 0 is replaced and the remaining "a" is kept, giving
  // "ba".
  const Case cases[] = {
      {"a:b:c", ":", "-", "a-b:c"}, {"abc", "x", "y", ""}, {":ab", ":", "", "ab"},
      {"ab:", ":", "", "ab"},       {"abc", "", "y", ""},  {"aaa", "aa", "b", "ba"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.source, c.find, c.replacement), c.expected) << c.source << " / " << c.find;
  }
}

TEST(ReplaceText, ReplaceEveryReachesAllOccurrences) {
  EXPECT_EQ(ReplaceEvery("a & b & c", "&", " and "), "a  and  b  and  c");
  // Without a match the text comes back unchanged here, unlike with ReplaceText.
  EXPECT_EQ(ReplaceEvery("none", "&", "x"), "none");
}

TEST(PadLeft, PadsShortTextsOnly) {
  EXPECT_EQ(PadLeft("7", '0', 4), "0007");
  // The width is a minimum: longer text is not cut.
  EXPECT_EQ(PadLeft("12345", '0', 4), "12345");
  EXPECT_EQ(PadLeft("", '0', 4), "0000");
  EXPECT_EQ(PadLeft("ab", '0', 0), "ab");
}

TEST(HexText, UnsignedUpperCaseWithoutLeadingZeros) {
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(16), "10");
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(0x0A3F), "A3F");
  // Negative values print as their 32-bit two's complement pattern, without a sign.
  EXPECT_EQ(HexText(-1), "FFFFFFFF");
  EXPECT_EQ(HexText(INT32_MIN), "80000000");
}

TEST(UpperText, OnlyAsciiLettersChange) {
  std::string path;
  for (int i = 0; i < 30; ++i) {
    // Each round adds ten bytes, so the loop below can compare block by block; the last byte is
    // outside ASCII and must stay as it is.
    path += "c:\\ab.9z/\xe9";
  }
  ASSERT_EQ(path.size(), 300U);
  const std::string upper = UpperText(path);
  ASSERT_EQ(upper.size(), 300U);
  for (std::size_t i = 0; i < path.size(); i += 10) {
    EXPECT_EQ(upper.substr(i, 10), "C:\\AB.9Z/\xe9");
  }
}

TEST(CharsToText, StopsAtTheFirstZeroByte) {
  const std::uint8_t ab[] = {'A', 'B', 0, 'C', 'D'};
  EXPECT_EQ(CharsToText(ab, sizeof ab), "AB");
  const std::uint8_t twelve[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
  // No zero byte here, so the given size alone ends the text.
  EXPECT_EQ(CharsToText(twelve, sizeof twelve), "ABCDEFGHIJKL");
  const std::uint8_t none[] = {0, 'A'};
  EXPECT_EQ(CharsToText(none, sizeof none), "");
}

}  // namespace
}  // namespace kelvra
