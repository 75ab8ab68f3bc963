#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_kind.h"
#include "archive/unpack_budget.h"
#include "archive/unpack_progress.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

constexpr std::int64_t kMiB = std::int64_t{1} << 20U;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

TEST(UnpackBudget, BoundsEntriesBytesAndTheDiskReserve) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> freeBytes;
    std::vector<std::pair<std::string, std::int64_t>> entries;  // name, declared size
    std::int64_t charged;                                       // after the last entry
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a ROM within the largest image", std::nullopt, {{"a.nds", 256 * kMiB}}, 256 * kMiB, false},
      {"a ROM declared larger than any image", std::nullopt, {{"a.nds", 600 * kMiB}}, 0, true},
      {"a ROM of unknown size that grows past the image", std::nullopt, {{"a.nds", -1}}, 513 * kMiB, true},
      {"two ROMs share their grants", std::nullopt, {{"a.nds", 1}, {"b.nds", 1}}, 1000 * kMiB, false},
      {"a text file only what it declares", std::nullopt, {{"a.txt", 10}}, 11, true},
      {"the reserve is kept: declared", 100 * kMiB, {{"a.nds", 40 * kMiB}}, 0, true},
      {"the reserve is kept: written", 100 * kMiB, {{"a.nds", -1}}, 40 * kMiB, true},
      {"beside the reserve there is room", 100 * kMiB, {{"a.nds", 30 * kMiB}}, 30 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnpackBudget budget("game.zip", c.freeBytes);
    const auto run = [&] {
      for (const auto& [name, size] : c.entries) {
        budget.BeginEntry(name, size);
      }
      budget.Charge(c.charged);
    };
    if (c.refused) {
      EXPECT_THROW(run(), ArchiveError);
    } else {
      EXPECT_NO_THROW(run());
    }
  }
}

TEST(UnpackBudget, CountsEntries) {
  UnpackBudget budget("game.zip", std::nullopt);
  for (std::int64_t i = 0; i < kMaxArchiveEntries; ++i) {
    budget.BeginEntry("f.txt", 0);
  }
  EXPECT_THROW(budget.BeginEntry("f.txt", 0), ArchiveError);
}

// The bytes a budget lets through reach the scopes open on its thread, the innermost and
// those around it; a refused charge and another thread's unpack reach none.
TEST(UnpackProgressScope, CountsWhatTheBudgetLetsThroughOnItsThread) {
  std::vector<std::int64_t> outerSeen;
  std::vector<std::int64_t> innerSeen;
  UnpackBudget budget("game.zip", std::nullopt);
  budget.BeginEntry("a.txt", 10);
  budget.Charge(1);  // before any scope: nobody hears of it
  {
    const UnpackProgressScope outer([&](std::int64_t total) { outerSeen.push_back(total); });
    budget.Charge(2);
    {
      const UnpackProgressScope inner([&](std::int64_t total) { innerSeen.push_back(total); });
      budget.Charge(3);
      std::thread([] {
        UnpackBudget other("other.zip", std::nullopt);
        other.BeginEntry("b.txt", 50);
        other.Charge(50);
      }).join();
      EXPECT_THROW(budget.Charge(5), UnpackBoundError);  // 11 of the 10 bytes granted
      EXPECT_EQ(inner.Total(), 3);
    }
    ReportUnpacked(4);
    EXPECT_EQ(outer.Total(), 9);
  }
  ReportUnpacked(8);
  EXPECT_EQ(outerSeen, (std::vector<std::int64_t>{2, 5, 9}));
  EXPECT_EQ(innerSeen, (std::vector<std::int64_t>{3}));
}

// Every reader asks before each entry and with each chunk: a cancel in the middle of a
// large entry stops it there, and no part of it is left under its name.
TEST(UnpackArchive, StopsWithinAnEntryWhenCancelled) {
  const auto data = RandomBytes(static_cast<std::size_t>(kMiB / 4));
  for (const ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar}) {
    SCOPED_TRACE(KindName(kind));
    TempDir dir;
    const std::string scratch = dir.Folder("TEMP");
    const std::string archive = dir / (std::string("game") + ExtensionOf(kind));
    WriteArchive(kind, archive, {FileEntry("small.txt", "hi"), FileEntry("rom.nds", data)});
    int checks = 0;
    EXPECT_THROW(UnpackArchive(kind, archive, scratch,
                               [&] {
                                 if (++checks == 4) {  // two entries begun, then a chunk or two
                                   throw UnpackCancelled{};
                                 }
                               }),
                 UnpackCancelled);
    EXPECT_EQ(checks, 4);
    const auto left = ListTree(scratch);
    EXPECT_TRUE(std::find(left.begin(), left.end(), "rom.nds") == left.end()) << ::testing::PrintToString(left);
  }
}

// On a small disk the reserve stays free: the entry is refused before it is written.
TEST(UnpackArchive, LeavesTheReserveFreeOnTheTempDisk) {
  TempDir dir;
  const std::string mountPoint = dir.Folder("small");
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=70m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string& scratch = mountPoint;
  const std::string archive = dir / "game.zip";
  WriteArchive(ArchiveKind::Zip, archive,
               {FileEntry("rom.nds", std::vector<std::uint8_t>(static_cast<std::size_t>(10 * kMiB)))});
  EXPECT_THROW(UnpackArchive(ArchiveKind::Zip, archive, scratch), ArchiveError);
  EXPECT_TRUE(ListTree(scratch).empty());
  ::umount(mountPoint.c_str());
}

}  // namespace
}  // namespace kelvra
