/*
 * Checks the checksum function on its own first, then the file digest against it, so the second
 * test can take the in-memory result as its measure. The last test compares digests as plain
 * values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/file_digest.h"

namespace kelvra {
namespace {

TEST(FileDigest, TheCrcIsTheZipChecksumAndCanBeContinued) {
  const std::string text = "123456789";
  EXPECT_EQ(UpdateCrc32(0, text.data(), text.size()), 0xCBF43926U);
  // The result of the first 4 bytes is the start value for the other 5.
  EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, text.data(), 4), text.data() + 4, 5), 0xCBF43926U);
  EXPECT_EQ(UpdateCrc32(0, nullptr, 0), 0U);
}

TEST(FileDigest, OfAFileNamesItAndCountsEveryByte) {
  test::TempDir dir;
  std::vector<std::uint8_t> bytes(3U << 20U);  // more than one read block
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // i * 31 alone repeats every 256 bytes; the shift moves it by one at each 4096, so
    // neighbouring stretches differ.
    bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
  }
  test::WriteBytes(dir / "rom.nds", bytes);
  const auto digest = DigestOfFile(dir / "rom.nds");
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(digest->name, "rom.nds");
  EXPECT_EQ(digest->size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(digest->crc, UpdateCrc32(0, bytes.data(), bytes.size()));

  // Name and size stay, so only the checksum can show the change.
  bytes[bytes.size() - 1] ^= 1U;
  test::WriteBytes(dir / "rom.nds", bytes);
  EXPECT_NE(DigestOfFile(dir / "rom.nds")->crc, digest->crc);
  EXPECT_FALSE(DigestOfFile(dir / "missing.nds").has_value());
  EXPECT_FALSE(DigestOfFile(dir.Path()).has_value()) << "a folder has no digest";
}

TEST(FileDigest, HoldsWantsNameSizeAndChecksumAlike) {
  const std::vector<FileDigest> held{{"a.nds", 10, 1}, {"b.nds", 20, 2}};
  EXPECT_TRUE(HoldsDigest(held, {"b.nds", 20, 2}));
  EXPECT_FALSE(HoldsDigest(held, {"B.NDS", 20, 2}));
  EXPECT_FALSE(HoldsDigest(held, {"b.nds", 21, 2}));
  EXPECT_FALSE(HoldsDigest(held, {"b.nds", 20, 3}));
}

}  // namespace
}  // namespace kelvra
