// Every failure path of unpacking and packing gives back what it took: no descriptor stays
// open and no temporary file is left in the scratch folder or beside the archive.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/easy_unrar.h"
#include "archive/seven_zip_archive.h"
#include "archive/zip_archive.h"
#include "archive_test_util.h"
#include "support/archive_fixtures.h"
#include "support/file_size_limit.h"
#include "support/ownership_case.h"
#include "support/ownership_probe.h"
#include "support/rar_builder.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::Condition;
using test::OwnershipCase;

using test::FileEntry;
using test::Pattern;
using test::WriteBytes;

// 65536 bytes, a sixteenth of kBig, so a file of kBig bytes cannot be written in full. Pattern
// data hardly compresses, which keeps a packed archive of it above this limit as well.
constexpr rlim_t kDiskRoom = rlim_t{64} * 1024;
constexpr std::size_t kBig = std::size_t{1} << 20U;  // far beyond the room on a full disk

// Leaves every other field at its default; a caller that wants a broken entry changes it
// afterwards.
test::RarEntry RarFile(std::string name, std::vector<std::uint8_t> data) {
  test::RarEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

// Puts a good entry before the broken one, so the cases can tell what a failed unpack keeps from
// what it must clear away.
void WriteRarWithBadCrc(const std::string& path, test::RarVersion version) {
  test::RarSpec spec;
  spec.entries = {RarFile("one.txt", Pattern(100, 1)), RarFile("rom.nds", Pattern(3000, 2))};
  spec.entries[1].badCrc = true;
  WriteBytes(path, test::BuildRar(version, spec));
}

// The data must unpack to more than kDiskRoom, or the full-disk cases would succeed and prove
// nothing.
void WriteBigArchive(ArchiveKind kind, const std::string& path) {
  test::WriteArchive(kind, path, {FileEntry("rom.nds", Pattern(kBig, 3))});
}

// Each case gives a name, the condition it runs under, a step that lays out the input and a step
// that must fail. The expected error type is part of the check: on a full disk UnpackZip and
// UnpackSevenZip raise IoError, while ExtractRar and the packing functions raise ArchiveError. The
// names end up in the test names, so they must be unique and hold only letters and digits. The
// list is built on the first call, which keeps it independent of the order in which globals are
// set up.
const std::vector<OwnershipCase>& Cases() {
  static const std::vector<OwnershipCase> cases{
      {"TruncatedZipEntry", Condition::None,
       [](const auto& dir) {
         // The entry declares more bytes than the archive holds.
         WriteBytes(dir / "game.zip", test::BuildStoredZip({{"rom.nds", Pattern(3000, 4), 5000}}));
       },
       [](const auto& dir) { EXPECT_THROW(UnpackZip(dir / "game.zip", dir / "out"), ArchiveError); }},
      {"ZipCutInsideItsEntry", Condition::None,
       [](const auto& dir) {
         auto bytes = test::BuildStoredZip({{"rom.nds", Pattern(3000, 5), {}}});
         // The entry is stored, with 3000 bytes of data after a short header, so 1500 falls inside
         // the data. The zip directory, which stands at the end, is lost as well.
         bytes.resize(1500);
         WriteBytes(dir / "game.zip", bytes);
       },
       [](const auto& dir) { EXPECT_THROW(UnpackZip(dir / "game.zip", dir / "out"), ArchiveError); }},
      {"Rar4EntryWithABadCrc", Condition::None,
       [](const auto& dir) { WriteRarWithBadCrc(dir / "game.rar", test::RarVersion::Rar4); },
       [](const auto& dir) {
         EXPECT_THROW(ExtractRar(dir / "game.rar", dir / "out"), ArchiveError);
         // The entry before the broken one stays, and rom.nds must not appear even in part.
         EXPECT_EQ(test::FolderNames(dir / "out"), std::vector<std::string>{"one.txt"});
       }},
      {"Rar5EntryWithABadCrc", Condition::None,
       [](const auto& dir) { WriteRarWithBadCrc(dir / "game.rar", test::RarVersion::Rar5); },
       [](const auto& dir) {
         EXPECT_THROW(ExtractRar(dir / "game.rar", dir / "out"), ArchiveError);
         EXPECT_EQ(test::FolderNames(dir / "out"), std::vector<std::string>{"one.txt"});
       }},
      {"UnpackZipOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteBigArchive(ArchiveKind::Zip, dir / "game.zip"); },
       [](const auto& dir) { EXPECT_THROW(UnpackZip(dir / "game.zip", dir / "out"), IoError); }},
      {"UnpackSevenZipOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteBigArchive(ArchiveKind::SevenZip, dir / "game.7z"); },
       [](const auto& dir) { EXPECT_THROW(UnpackSevenZip(dir / "game.7z", dir / "out"), IoError); }},
      {"ExtractRarOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteBigArchive(ArchiveKind::Rar, dir / "game.rar"); },
       [](const auto& dir) { EXPECT_THROW(ExtractRar(dir / "game.rar", dir / "out"), ArchiveError); }},
      {"UnpackZipIntoAReadOnlyFolder", Condition::ReadOnlyTarget,
       [](const auto& dir) { test::WriteArchive(ArchiveKind::Zip, dir / "game.zip", {FileEntry("rom.nds", "rom")}); },
       [](const auto& dir) { EXPECT_THROW(UnpackZip(dir / "game.zip", dir / "out"), IoError); }},
      {"PackZipOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteBytes(dir / "rom.nds", Pattern(kBig, 6)); },
       [](const auto& dir) { EXPECT_THROW(PackZip(dir / "out/game.zip", {dir / "rom.nds"}), ArchiveError); }},
      {"PackZipOverAnOlderArchiveOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) {
         WriteBytes(dir / "rom.nds", Pattern(kBig, 7));
         // Small enough to fit below kDiskRoom, unlike the archive that is to replace it.
         test::WriteArchive(ArchiveKind::Zip, dir / "out/game.zip", {FileEntry("old.txt", "old")});
       },
       [](const auto& dir) {
         // Read before the attempt, as the failed packing must leave the older archive byte for
         // byte as it was.
         const auto before = test::ReadBytes(dir / "out/game.zip");
         EXPECT_THROW(PackZip(dir / "out/game.zip", {dir / "rom.nds"}), ArchiveError);
         EXPECT_EQ(test::ReadBytes(dir / "out/game.zip"), before);
       }},
      {"PackSevenZipOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteBytes(dir / "rom.nds", Pattern(kBig, 8)); },
       [](const auto& dir) { EXPECT_THROW(PackSevenZip(dir / "out/game.7z", dir / "rom.nds"), ArchiveError); }},
      {"PackZipIntoAReadOnlyFolder", Condition::ReadOnlyTarget,
       [](const auto& dir) { WriteBytes(dir / "rom.nds", Pattern(100, 9)); },
       [](const auto& dir) { EXPECT_THROW(PackZip(dir / "out/game.zip", {dir / "rom.nds"}), ArchiveError); }},
  };
  return cases;
}

class ArchiveOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(ArchiveOwnership, AFailureLeavesNoDescriptorAndNoTemporaryFile) {
  // No value means the condition could not be set up, which is different from an empty list: that
  // one means nothing leaked.
  const std::optional<std::vector<std::string>> left = test::LeaksOf(GetParam(), kDiskRoom);
  if (!left) {
    GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
  }
  // A copy, because the result is const and the next step removes names from it. Only one.txt in
  // the out folder is forgiven, the good entry of the bad-CRC cases; a partial rom.nds would still
  // count as a leak.
  std::vector<std::string> leaks = *left;
  // What a failed unpack may keep in the scratch folder is whole entries, never a temporary file.
  std::erase_if(leaks, [](const std::string& leak) { return leak.ends_with("/out: one.txt"); });
  // Comparing with an empty list makes a failure print the names that leaked.
  EXPECT_EQ(leaks, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FailurePaths, ArchiveOwnership, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OwnershipCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvra
