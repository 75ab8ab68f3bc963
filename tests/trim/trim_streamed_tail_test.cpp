#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/trim_fixture.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr std::uint32_t kUsed = 0x10000;
constexpr std::uint64_t kClaimed = std::uint64_t{32} << 20U;

// An archive of one kind, perhaps holding the ROM in an inner archive of another.
struct Packing {
  const char* name;
  ArchiveKind outer;
  std::optional<ArchiveKind> inner;
};

const Packing kPackings[] = {
    {"Zip", ArchiveKind::Zip, std::nullopt},
    {"Rar", ArchiveKind::Rar, std::nullopt},
    {"SevenZip", ArchiveKind::SevenZip, std::nullopt},
    {"RarInZip", ArchiveKind::Zip, ArchiveKind::Rar},
    {"SevenZipInZip", ArchiveKind::Zip, ArchiveKind::SevenZip},
};

void PrintTo(const Packing& packing, std::ostream* out) {
  *out << packing.name;
}

// Keeps the largest the ROM's file in the scratch folder (under its own name or its
// temporary one) was at any of the run's yields. With `fillDisk`, once that file appears, all
// but 16 MiB of its disk are taken: half of what the image claims.
class RomWatch {
 public:
  RomWatch(std::string scratch, bool fillDisk) : scratch_(std::move(scratch)), fillDisk_(fillDisk) {}

  void Look() {
    std::error_code ec;
    bool found = false;
    for (fs::recursive_directory_iterator it(scratch_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file() && it->path().filename().string().find("rom.nds") != std::string::npos) {
        found = true;
        largest = std::max(largest, static_cast<std::int64_t>(it->file_size()));
      }
    }
    if (found && fillDisk_ && !diskFilled) {
      struct statvfs disk {};
      ASSERT_EQ(::statvfs(scratch_.c_str(), &disk), 0);
      const auto take = static_cast<off_t>(disk.f_bavail * disk.f_frsize) - (off_t{16} << 20U);
      const int fd = ::open((scratch_ + "/balloon.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::posix_fallocate(fd, 0, take), 0);
      ::close(fd);
      diskFilled = true;
    }
  }

  std::int64_t largest = 0;
  bool diskFilled = false;

 private:
  std::string scratch_;
  bool fillDisk_;
};

// A tmpfs of its own for the scratch folder, when the test may mount one.
class SmallScratchDisk {
 public:
  SmallScratchDisk(const std::string& scratch, const char* size) : scratch_(scratch) {
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", scratch.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  SmallScratchDisk(const SmallScratchDisk&) = delete;
  SmallScratchDisk& operator=(const SmallScratchDisk&) = delete;
  ~SmallScratchDisk() {
    if (mounted_) {
      ::umount2(scratch_.c_str(), MNT_DETACH);
    }
  }
  [[nodiscard]] bool Mounted() const { return mounted_; }

 private:
  std::string scratch_;
  bool mounted_ = false;
};

class TrimStreamedTailTest : public ::testing::TestWithParam<Packing> {
 protected:
  std::string ArchiveName() const { return std::string("game") + ExtensionOf(GetParam().outer); }

  void WriteSource(const std::vector<std::uint8_t>& rom) {
    const Packing& p = GetParam();
    std::vector<FixtureEntry> entries = {FileEntry("rom.nds", rom)};
    if (p.inner) {
      const std::string inner = f.dir / (std::string("inner") + ExtensionOf(*p.inner));
      WriteArchive(*p.inner, inner, entries);
      entries = {FileEntry(FileNameOf(inner), ReadBytes(inner)), FileEntry("readme.txt", "hi")};
    }
    WriteArchive(p.outer, f.source + "/" + ArchiveName(), entries);
  }

  Lines Unpacking() const {
    Lines lines = {"Starting Trimmer ( 1 ROMs)", "Unpacking " + ArchiveName() + " to temp directory",
                   "Unpacked succesfully."};
    if (const auto inner = GetParam().inner) {
      lines.push_back(std::string("Found archive inner") + ExtensionOf(*inner) + " in archive, unpacking it now.");
    }
    return lines;
  }

  static std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

  TrimFixture f;
};

// A ROM that claims 32 MiB and uses 64 KiB is unpacked to 64 KiB: with the scratch
// folder's disk too full for the whole image once the unpacking has begun, the trim still
// goes through, with the lines and totals of the whole image.
TEST_P(TrimStreamedTailTest, TheFillNeverReachesTheScratchFolder) {
  RomSpec spec;
  spec.usedSize = kUsed;
  spec.fileSize = kClaimed;
  const std::vector<std::uint8_t> rom = BuildRom(spec);
  WriteSource(rom);

  // The unpack's bounds want the image's size and 64 MiB free at the start, beside an
  // inner archive that may hold the image unpacked (a stored RAR).
  const SmallScratchDisk disk(f.state.TempFolder, "160m");
  RomWatch watch(f.state.TempFolder, disk.Mounted());
  f.host.onYield = [&] { watch.Look(); };

  Lines expected = Unpacking();
  expected.insert(expected.end(), {"Unpacked, and trimmed rom.nds; Saved : 31.94 MB", "Successfully trimmed 1 roms",
                                   "Total size of files untrimmed = 32.00MB (33554432 bytes)",
                                   "Total size of files trimmed = 0.06MB (65536 bytes)",
                                   "Total of space saved = 31.94MB (33488896 bytes)"});
  EXPECT_EQ(f.Trim({ArchiveName()}), expected);
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), std::vector<std::uint8_t>(rom.begin(), rom.begin() + kUsed));
  // The used part and the three bytes up to the wireless block's marker.
  EXPECT_GT(watch.largest, 0);
  EXPECT_LE(watch.largest, kUsed + 3);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs for the scratch folder; only the file sizes were checked";
  }
  EXPECT_TRUE(watch.diskFilled);
}

// A tail that holds data has the entry written whole, and nothing is cut.
TEST_P(TrimStreamedTailTest, DataInTheTailHasTheWholeEntryWritten) {
  RomSpec spec;
  spec.usedSize = kUsed;
  spec.fileSize = 0x400000;
  std::vector<std::uint8_t> rom = BuildRom(spec);
  rom[0x300001] = 0x42;
  WriteSource(rom);
  RomWatch watch(f.state.TempFolder, false);
  f.host.onYield = [&] { watch.Look(); };

  Lines expected = Unpacking();
  expected.insert(expected.end(),
                  {"Not trimmed: rom.nds in " + ArchiveName() +
                       " holds data after its trimmed size (first byte that is not padding at offset 3145729), "
                       "nothing was cut",
                   "Successfully trimmed 0 roms", "Total size of files untrimmed = 0.00MB (0 bytes)",
                   "Total size of files trimmed = 0.00MB (0 bytes)", "Total of space saved = 0.00MB (0 bytes)"});
  EXPECT_EQ(f.Trim({ArchiveName()}), expected);
  EXPECT_EQ(watch.largest, static_cast<std::int64_t>(rom.size()));
  EXPECT_EQ(ListTree(f.source), (std::vector<std::string>{ArchiveName()}));
  EXPECT_TRUE(ListTree(f.state.TempFolder).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPacking, TrimStreamedTailTest, ::testing::ValuesIn(kPackings),
                         [](const ::testing::TestParamInfo<Packing>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvra
