#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_test_util.h"
#include "archive/entry_sink.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/file_io.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

constexpr std::size_t kEntrySize = 300000;

// A cutter with one fixed plan, which also checks how the sink asks: always with the bytes
// it holds in the file, and only until the plan is decided.
class FixedPlanCutter : public TailCutter {
 public:
  FixedPlanCutter(std::vector<std::int64_t> needs, std::int64_t keep, bool checkTail)
      : needs_(std::move(needs)), keep_(keep), checkTail_(checkTail) {}

  bool Wants(const std::string& /*path*/, std::int64_t /*size*/) override { return true; }
  TailPlan Plan(const UniqueFd& file, std::int64_t written, std::int64_t /*size*/) override {
    asked.push_back(written);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(written));
    if (written > 0) {
      EXPECT_EQ(ReadAt(file, head.data(), head.size(), 0).bytes, head.size());
    }
    EXPECT_EQ(head, prefix(written));
    for (const std::int64_t need : needs_) {
      if (written < need) {
        return {.need = need};
      }
    }
    return {.keep = keep_, .checkTail = checkTail_};
  }
  void Committed(const std::string& /*path*/, bool heldBack, std::int64_t size) override {
    committed.emplace_back(heldBack, size);
  }

  std::function<std::vector<std::uint8_t>(std::int64_t)> prefix;
  std::vector<std::int64_t> asked;
  std::vector<std::pair<bool, std::int64_t>> committed;

 private:
  std::vector<std::int64_t> needs_;
  std::int64_t keep_;
  bool checkTail_;
};

// Writes `entry` through a sink in chunks of `chunk` bytes; the file's bytes afterwards.
std::vector<std::uint8_t> Unpack(const std::string& path, const std::vector<std::uint8_t>& entry, std::size_t chunk,
                                 TailCutter* cutter, bool* heldBack = nullptr) {
  EntrySink sink(path, static_cast<std::int64_t>(entry.size()), cutter);
  for (std::size_t at = 0; at < entry.size(); at += chunk) {
    sink.Write(entry.data() + at, std::min(chunk, entry.size() - at), static_cast<std::int64_t>(at));
  }
  EXPECT_EQ(sink.End(), static_cast<std::int64_t>(entry.size()));
  if (heldBack != nullptr) {
    *heldBack = sink.HeldBack();
  }
  sink.Commit();
  return ReadBytes(path);
}

std::vector<std::uint8_t> Head(const std::vector<std::uint8_t>& bytes, std::int64_t length) {
  return {bytes.begin(), bytes.begin() + length};
}

// The kept part, then a tail of one fill value with perhaps one byte that differs.
std::vector<std::uint8_t> Entry(std::int64_t keep, std::uint8_t fill, std::int64_t dataAt) {
  std::vector<std::uint8_t> entry = Pattern(kEntrySize, 3);
  std::fill(entry.begin() + keep, entry.end(), fill);
  if (dataAt >= 0) {
    entry[static_cast<std::size_t>(dataAt)] = 0x5A;
  }
  return entry;
}

TEST(EntrySink, WritesUpToTheCutAndTheWholeEntryOnlyWhenItsTailHoldsData) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> needs;  // what the plan waits for, in turn
    std::int64_t keep;
    std::uint8_t fill;
    std::int64_t dataAt;  // -1: none
    bool checkTail;
    std::int64_t written;  // bytes in the file afterwards: what was held back stays out
  };
  const std::vector<Case> cases = {
      {"fill 0xFF", {512}, 70000, 0xFF, -1, true, 70000},
      {"fill 0x00", {512}, 70000, 0x00, -1, true, 70000},
      {"the plan read past the cut", {512, 70003}, 70000, 0xFF, -1, true, 70003},
      {"data at the first byte of the tail", {512}, 70000, 0xFF, 70000, true, kEntrySize},
      {"data read by the plan past the cut", {512, 70003}, 70000, 0xFF, 70001, true, kEntrySize},
      {"data in the last byte", {512}, 70000, 0x00, kEntrySize - 1, true, kEntrySize},
      {"data mid-way, not at a chunk's edge", {512}, 4096, 0xFF, 150001, true, kEntrySize},
      {"data past the cut, unchecked", {512}, 70000, 0xFF, kEntrySize - 1, false, 70000},
      {"a plan that keeps everything", {512}, -1, 0xFF, -1, true, kEntrySize},
      {"a plan that waits beyond the entry", {512, kEntrySize + 1}, 70000, 0xFF, -1, true, kEntrySize},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> entry = Entry(std::max<std::int64_t>(c.keep, 0), c.fill, c.dataAt);
    for (const std::size_t chunk : {std::size_t{1000}, std::size_t{65536}, kEntrySize}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      TempDir dir;
      FixedPlanCutter cutter(c.needs, c.keep, c.checkTail);
      cutter.prefix = [&](std::int64_t length) { return Head(entry, length); };
      bool heldBack = false;
      EXPECT_EQ(Unpack(dir / "rom.nds", entry, chunk, &cutter, &heldBack), Head(entry, c.written));
      EXPECT_EQ(heldBack, c.written < static_cast<std::int64_t>(kEntrySize));
      ASSERT_EQ(cutter.committed.size(), 1U);
      EXPECT_EQ(cutter.committed[0], std::make_pair(heldBack, static_cast<std::int64_t>(kEntrySize)));
      // Asked first with nothing written, then once each need is met, never again.
      std::vector<std::int64_t> asked = {0};
      for (const std::int64_t need : c.needs) {
        if (need <= static_cast<std::int64_t>(kEntrySize)) {
          asked.push_back(need);
        }
      }
      EXPECT_EQ(cutter.asked, asked);
    }
  }
}

TEST(EntrySink, WithoutACutterEveryByteIsWritten) {
  TempDir dir;
  const std::vector<std::uint8_t> entry = Entry(1000, 0xFF, -1);
  bool heldBack = true;
  EXPECT_EQ(Unpack(dir / "rom.nds", entry, 4096, nullptr, &heldBack), entry);
  EXPECT_FALSE(heldBack);
}

TEST(EntrySink, AnEmptyEntryIsNeverPlanned) {
  TempDir dir;
  FixedPlanCutter cutter({512}, 0, true);
  EntrySink sink(dir / "empty.nds", 0, &cutter);
  sink.Commit();
  EXPECT_TRUE(cutter.asked.empty());
  EXPECT_EQ(cutter.committed, (std::vector<std::pair<bool, std::int64_t>>{{false, 0}}));
  EXPECT_TRUE(ReadBytes(dir / "empty.nds").empty());
}

// The readers hand their chunks in order; one that is not, before the plan is decided, has
// the entry written as it comes; after the cut the sink cannot honour it and says so.
TEST(EntrySink, ChunksOutOfOrder) {
  const std::vector<std::uint8_t> entry = Entry(70000, 0xFF, -1);
  {
    TempDir dir;
    FixedPlanCutter cutter({100000}, 70000, true);
    cutter.prefix = [&](std::int64_t length) { return Head(entry, length); };
    EntrySink sink(dir / "rom.nds", kEntrySize, &cutter);
    sink.Write(entry.data() + 1000, kEntrySize - 1000, 1000);
    sink.Write(entry.data(), 1000, 0);
    EXPECT_FALSE(sink.HeldBack());
    sink.Commit();
    EXPECT_EQ(ReadBytes(dir / "rom.nds"), entry);
  }
  {
    TempDir dir;
    FixedPlanCutter cutter({512}, 70000, true);
    cutter.prefix = [&](std::int64_t length) { return Head(entry, length); };
    EntrySink sink(dir / "rom.nds", kEntrySize, &cutter);
    sink.Write(entry.data(), 80000, 0);
    EXPECT_THROW(sink.Write(entry.data() + 90000, 1000, 90000), IoError);
  }
}

// A sink that is not committed leaves nothing under the entry's name.
TEST(EntrySink, AnAbandonedEntryLeavesNoFile) {
  TempDir dir;
  const std::vector<std::uint8_t> entry = Entry(70000, 0xFF, -1);
  FixedPlanCutter cutter({512}, 70000, true);
  cutter.prefix = [&](std::int64_t length) { return Head(entry, length); };
  {
    EntrySink sink(dir / "rom.nds", kEntrySize, &cutter);
    sink.Write(entry.data(), 100000, 0);
  }
  EXPECT_FALSE(Exists(dir / "rom.nds"));
  EXPECT_TRUE(cutter.committed.empty());
}

}  // namespace
}  // namespace kelvra
