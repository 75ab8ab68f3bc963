// Every failure path of the base file operations gives back what it took: no descriptor
// stays open and no temporary file is left beside the target.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/ownership_case.h"
#include "support/ownership_probe.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/disk_files.h"
#include "util/file_digest.h"
#include "util/file_head.h"
#include "util/file_replace.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::Condition;
using test::OwnershipCase;

using test::ReadText;
using test::WriteText;

// 64 KiB, a sixteenth of what Big() returns, so a full copy cannot fit.
constexpr rlim_t kDiskRoom = rlim_t{64} * 1024;
// Far beyond the room on a full disk.
std::string Big() {
  return std::string(std::size_t{1} << 20U, 'x');
}

// Returns void because ASSERT_EQ leaves the function with a bare return. The tests that call it
// rely on no writer ever opening the path.
void MakeFifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

// Each case has a name, a condition, a step that lays out the files and the operation that must
// fail or come back empty. The list is built on the first call, so the instantiation below does
// not depend on the order in which globals are initialised.
const std::vector<OwnershipCase>& Cases() {
  static const std::vector<OwnershipCase> cases{
      {"CopyOnAFullDisk", Condition::FullDisk, [](const auto& dir) { WriteText(dir / "rom.nds", Big()); },
       [](const auto& dir) { EXPECT_THROW(CopyDiskFile(dir / "rom.nds", dir / "out/rom.nds"), IoError); }},
      {"CopyOverAnOlderFileOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) {
         WriteText(dir / "rom.nds", Big());
         WriteText(dir / "out/rom.nds", "older");
       },
       [](const auto& dir) {
         EXPECT_THROW(CopyDiskFile(dir / "rom.nds", dir / "out/rom.nds"), IoError);
         // A failed copy must not have touched the target: the older text is still whole, not cut
         // or emptied.
         EXPECT_EQ(ReadText(dir / "out/rom.nds"), "older");
       }},
      {"PrefixCopyOnAFullDisk", Condition::FullDisk, [](const auto& dir) { WriteText(dir / "rom.nds", Big()); },
       [](const auto& dir) {
         // 128 KiB is twice the room but well within the 1 MiB source, so the copy fails for lack
         // of space and not for lack of input.
         EXPECT_THROW(CopyDiskFilePrefix(dir / "rom.nds", dir / "out/rom.nds", kDiskRoom * 2), IoError);
       }},
      {"ReplacingWriteOnAFullDisk", Condition::FullDisk,
       [](const auto& dir) { WriteText(dir / "out/NDSRELS.INI", "[old]\r\n"); },
       [](const auto& dir) {
         EXPECT_THROW(WriteFileReplacing(dir / "out/NDSRELS.INI", Big()), IoError);
         EXPECT_EQ(ReadText(dir / "out/NDSRELS.INI"), "[old]\r\n");
       }},
      {"CopyIntoAReadOnlyFolder", Condition::ReadOnlyTarget, [](const auto& dir) { WriteText(dir / "rom.nds", "rom"); },
       [](const auto& dir) { EXPECT_THROW(CopyDiskFile(dir / "rom.nds", dir / "out/rom.nds"), IoError); }},
      {"ReplacingWriteIntoAReadOnlyFolder", Condition::ReadOnlyTarget,
       [](const auto& dir) { WriteText(dir / "out/settings.ini", "old"); },
       [](const auto& dir) {
         // Three bytes fit in the room, so the folder is the only cause of failure.
         EXPECT_THROW(WriteFileReplacing(dir / "out/settings.ini", "new"), IoError);
         EXPECT_EQ(ReadText(dir / "out/settings.ini"), "old");
       }},
      // A FIFO where a ROM should be: nothing may wait for a writer that never comes.
      {"CopyOfAFifo", Condition::None, [](const auto& dir) { MakeFifo(dir / "rom.nds"); },
       [](const auto& dir) { EXPECT_THROW(CopyDiskFile(dir / "rom.nds", dir / "out/rom.nds"), IoError); }},
      {"HeadOfAFifo", Condition::None, [](const auto& dir) { MakeFifo(dir / "rom.nds"); },
       [](const auto& dir) {
         // An empty head and no exception: the caller learns from readWrite that this is no file
         // to work on.
         const FileHead head = ReadFileHead(dir / "rom.nds", 512);
         EXPECT_TRUE(head.bytes.empty());
         EXPECT_FALSE(head.readWrite);
       }},
      {"DigestOfAFifo", Condition::None, [](const auto& dir) { MakeFifo(dir / "rom.nds"); },
       [](const auto& dir) {
         const std::optional<FileDigest> digest = DigestOfFile(dir / "rom.nds");
         // Unlike the copy, the digest does not fail on a FIFO; it has a value, which must be
         // there before it is read.
         ASSERT_TRUE(digest.has_value());
         EXPECT_EQ(digest->size, 0) << "a FIFO without a writer reads as empty";
       }},
  };
  return cases;
}

// Empty because the parameter carries all that a case needs.
class FileOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(FileOwnership, AFailureLeavesNoDescriptorAndNoTemporaryFile) {
  // No value means that the condition could not be set up, which is different from an empty list,
  // where the case ran and left nothing behind.
  const std::optional<std::vector<std::string>> left = test::LeaksOf(GetParam(), kDiskRoom);
  if (!left) {
    GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
  }
  // Comparing with an empty list, not just its size, makes a failure print what was left.
  EXPECT_EQ(*left, std::vector<std::string>{});
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(FailurePaths, FileOwnership, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OwnershipCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvra
