/*
 * Checks the text for byte counts in units of 1,048,576, negative ones included.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/megabyte_text.h"

namespace kelvra {
namespace {

TEST(MegabyteText, TwoDecimalsRoundedHalfAwayFromZero) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  // 131072 bytes are exactly 0.125 and give 0.13. INT64_MIN has no positive counterpart in 64
  // bits.
  const Case cases[] = {
      {134217728, "128.00"},
      {131072, "0.13"},
      {0, "0.00"},
      {13107200, "12.50"},
      {2148007936, "2048.50"},
      {5242, "0.00"},
      {5243, "0.01"},
      {-524288, "-0.50"},
      {-131072, "-0.13"},
      {1048575, "1.00"},
      {INT64_MIN, "-8796093022208.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MegabyteText(c.bytes), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace kelvra
