// Copies on a real XFS volume with reflink: the kept blocks are shared with the source, not
// copied, whether or not the kept size ends on a block boundary.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/xfs_volume.h"
#include "util/file_copy.h"

namespace kelvra {
namespace {

using test::ReadBytes;
using test::WriteBytes;

struct Extent {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool shared = false;
};

// The file's extents as the file system reports them (FIEMAP), after flushing it.
std::vector<Extent> ExtentsOf(const std::string& path) {
  // The kernel fills in at most this many extents. A file with more would be reported in part,
  // which makes the shared total too small and fails the test instead of passing it wrongly.
  constexpr std::size_t kMostExtents = 512;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  // One buffer holds the header and, right behind it, the array the kernel fills. The vector
  // starts as zeros, so the range begins at offset 0 and the reserved fields are clear.
  std::vector<std::uint8_t> request(sizeof(fiemap) + kMostExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(request.data());  // NOLINT: the ioctl's layout
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kMostExtents;
  const int result = ::ioctl(fd, FS_IOC_FIEMAP, map);
  ::close(fd);
  if (result != 0) {
    ADD_FAILURE() << "FIEMAP failed on " << path;
    return {};
  }
  std::vector<Extent> extents;
  for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& e = map->fm_extents[i];  // NOLINT: a flexible array member
    extents.push_back({e.fe_logical, e.fe_length, (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0});
  }
  return extents;
}

// How many bytes of [0, end) lie in extents the file shares with another.
std::uint64_t SharedBytesBelow(const std::vector<Extent>& extents, std::uint64_t end) {
  std::uint64_t shared = 0;
  for (const Extent& e : extents) {
    // The test on start also keeps the unsigned subtraction from wrapping. An extent that crosses
    // the end counts up to it: one from 3 MiB to 4 MiB with an end of 3.5 MiB adds 0.5 MiB.
    if (e.shared && e.start < end) {
      shared += std::min(e.start + e.length, end) - e.start;
    }
  }
  return shared;
}

class FileCopyOnXfs : public ::testing::Test {
 protected:
  // One volume serves the whole suite; if mounting fails, the pointer stays empty and the reason
  // is kept for SetUp, which fails or skips each test.
  static void SetUpTestSuite() { volume = test::XfsVolume::Mount(512ULL << 20U, mountFailure); }
  static void TearDownTestSuite() { volume.reset(); }

  void SetUp() override {
    if (!volume) {
      if (test::XfsRequired()) {
        FAIL() << "XFS volume required (KELVRA_REQUIRE_XFS=1) but not mounted: " << mountFailure;
      }
      GTEST_SKIP() << "no XFS volume: " << mountFailure;
    }
  }

  static std::unique_ptr<test::XfsVolume> volume;
  static std::string mountFailure;
};

std::unique_ptr<test::XfsVolume> FileCopyOnXfs::volume;
std::string FileCopyOnXfs::mountFailure;

TEST_F(FileCopyOnXfs, KeptBlocksAreSharedAndTheBytesRight) {
  constexpr std::int64_t kMiB = 1 << 20;
  constexpr std::int64_t kSourceSize = 8 * kMiB;
  struct Case {
    const char* name;
    std::int64_t length;  // bytes kept; negative: the whole file
  };
  const Case cases[] = {
      {"whole blocks", 3 * kMiB},
      {"whole blocks and a tail", 3 * kMiB + kMiB / 2 + 1234},
      {"less than a block", 1000},
      {"the whole file", -1},
  };
  std::vector<std::uint8_t> content(static_cast<std::size_t>(kSourceSize));
  // The fixed seed gives the same bytes on every run, and random content makes a misplaced block
  // show up in the comparison.
  std::mt19937 random(15);
  for (auto& b : content) {
    b = static_cast<std::uint8_t>(random());
  }
  const std::string source = volume->Path() + "/source.nds";
  WriteBytes(source, content);
  struct stat info {};
  ASSERT_EQ(::stat(source.c_str(), &info), 0);
  const auto block = static_cast<std::int64_t>(info.st_blksize);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = volume->Path() + "/" + c.name + ".nds";
    CopyFileBytes(source, target, c.length);
    const std::int64_t kept = c.length < 0 ? kSourceSize : c.length;
    const std::vector<std::uint8_t> copied = ReadBytes(target);
    EXPECT_TRUE(copied == std::vector<std::uint8_t>(content.begin(), content.begin() + kept))
        << "copy of " << copied.size() << " bytes differs from the first " << kept << " of the source";
    // Integer division rounds down to whole blocks, since only those are required to be shared.
    // With blocks of 4096 bytes, the second case keeps 3671250 bytes, of which 896 blocks or
    // 3670016 bytes must be shared; the 1234 left over are checked by content alone. For 1000
    // bytes the figure is 0.
    const auto whole = static_cast<std::uint64_t>(kept / block * block);
    EXPECT_EQ(SharedBytesBelow(ExtentsOf(target), whole), whole) << "of " << whole << " bytes in whole blocks";
  }
}

}  // namespace
}  // namespace kelvra
