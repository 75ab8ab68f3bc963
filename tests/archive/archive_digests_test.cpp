/*
 * Checks that the digests read from zip and 7z archives match checksums computed here from the
 * source data, and that a file which cannot be read as such an archive gives no value. The
 * archives are packed by running the 7z tool inside a temporary folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_digests.h"
#include "archive/archive_test_util.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

// Archives written by the 7z tool read back entry by entry, with the checksums of the data.
TEST(ArchiveDigests, ReadWhatThe7zToolPacked) {
  TempDir dir;
  const std::string source = dir.Folder("src");
  const auto rom = Pattern(300000, 3);
  WriteBytes(source + "/rom.nds", rom);
  WriteText(source + "/readme.txt", "hello");
  // The comparison covers order as well: readme.txt comes first, as in the arguments given to the
  // tool.
  const std::vector<FileDigest> expected{{"readme.txt", 5, UpdateCrc32(0, "hello", 5)},
                                         {"rom.nds", 300000, UpdateCrc32(0, rom.data(), rom.size())}};
  for (const char* type : {"zip", "7z"}) {
    SCOPED_TRACE(type);
    const std::string archive = dir / (std::string("out.") + type);
    ASSERT_EQ(Run7z({"a", std::string("-t") + type, archive, source + "/readme.txt", source + "/rom.nds"}), 0);
    const auto held = std::string(type) == "zip" ? ZipEntryDigests(archive) : SevenZipEntryDigests(archive);
    // ASSERT ends the test here, so an empty optional is not dereferenced below.
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*held, expected);
  }
}

TEST(ArchiveDigests, AnythingElseGivesNone) {
  TempDir dir;
  WriteText(dir / "not.zip", "plain text, not an archive");
  EXPECT_FALSE(ZipEntryDigests(dir / "not.zip").has_value());
  EXPECT_FALSE(SevenZipEntryDigests(dir / "not.zip").has_value());
  EXPECT_FALSE(ZipEntryDigests(dir / "missing.zip").has_value());

  // Cut short: the entries cannot be read to their end.
  const std::string source = dir.Folder("src");
  WriteBytes(source + "/rom.nds", Pattern(200000, 4));
  ASSERT_EQ(Run7z({"a", "-t7z", dir / "cut.7z", source + "/rom.nds"}), 0);
  auto bytes = ReadBytes(dir / "cut.7z");
  // The 7z format keeps its list of entries at the end of the file, so the half that is kept has
  // lost it.
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir / "cut.7z", bytes);
  EXPECT_FALSE(SevenZipEntryDigests(dir / "cut.7z").has_value());
}

}  // namespace
}  // namespace kelvra
