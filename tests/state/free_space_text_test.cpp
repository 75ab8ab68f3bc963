/*
 * Checks that free space is shown in units of 1048576 bytes with two decimals, and that a folder
 * that cannot be measured gives an error text instead.
 */
#include <gtest/gtest.h>

#include "state/free_space_text.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

TEST(FreeSpaceText, MegabytesWithTwoDecimalsAndNoSpace) {
  EXPECT_EQ(FreeSpaceText(1294467072ULL), "1234.50MB");
  EXPECT_EQ(FreeSpaceText(0), "0.00MB");
  EXPECT_EQ(FreeSpaceText(1048576ULL * 3 / 2), "1.50MB");
  // 5247000 bytes are about 5.0039MB, which rounds down.
  EXPECT_EQ(FreeSpaceText(5247000), "5.00MB");
  EXPECT_EQ(FreeSpaceText(5248123), "5.01MB");  // just past 5.005: rounds up
}

TEST(FreeSpaceText, OfAFolderAndOfAMissingOne) {
  test::TempDir dir;
  const std::string text = FreeSpaceTextOf(dir.Path());
  EXPECT_TRUE(text.ends_with("MB")) << text;
  EXPECT_NE(text.find('.'), std::string::npos) << text;
  // Even the parent of this path does not exist.
  EXPECT_EQ(FreeSpaceTextOf(dir / "missing" + "/deeper"), "Error (DM)");
}

}  // namespace
}  // namespace kelvra
