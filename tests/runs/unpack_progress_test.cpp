// What a run tells its host while an archive unpacks: the bytes unpacked so far, rising to
// everything the archive holds, an inner archive's files and a ROM tail that never reaches
// the scratch folder included, and counted afresh for each archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "identify/identify_rom.h"
#include "rename/rename_run.h"
#include "state/source_file_list.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/test_host.h"
#include "support/trim_fixture.h"
#include "trim/trim_run.h"
#include "untrim/untrim_run.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Counts = std::vector<std::int64_t>;

// The counts the run reported, one list per entry it took up.
class CountingHost : public TestHost {
 public:
  void EntryStarted(const std::string& /*name*/, std::int64_t /*bytes*/) override { counts.emplace_back(); }
  void UnpackProgress(std::int64_t bytes) override {
    ASSERT_FALSE(counts.empty()) << "a count before any entry";
    counts.back().push_back(bytes);
  }
  std::vector<Counts> counts;
};

// An archive of one kind, perhaps holding the ROM in an inner archive of another.
struct Packing {
  const char* name;
  ArchiveKind outer;
  std::optional<ArchiveKind> inner;
};

void PrintTo(const Packing& packing, std::ostream* out) {
  *out << packing.name;
}

const Packing kPackings[] = {
    {"Zip", ArchiveKind::Zip, std::nullopt},
    {"SevenZip", ArchiveKind::SevenZip, std::nullopt},
    {"Rar", ArchiveKind::Rar, std::nullopt},
    {"ZipInZip", ArchiveKind::Zip, ArchiveKind::Zip},
    {"RarInSevenZip", ArchiveKind::SevenZip, ArchiveKind::Rar},
};

// A ROM of 3 MiB whose fill after the first 64 KiB the trim holds back while it unpacks.
std::vector<std::uint8_t> PaddedRom() {
  RomSpec spec;
  spec.usedSize = 0x10000;
  spec.fileSize = 0x300000;
  return BuildRom(spec);
}

// Writes the archive `stem` + its extension into `folder`, holding the ROM `stem`.nds and a
// readme beside it (or beside the inner archive that holds it); the bytes all its entries
// unpack to, inner ones included.
std::int64_t WriteSource(const std::string& folder, const std::string& stem, const Packing& packing,
                         const std::string& work) {
  std::vector<FixtureEntry> entries = {FileEntry(stem + ".nds", PaddedRom())};
  std::int64_t total = 0;
  if (packing.inner) {
    const std::string inner = work + "/inner" + ExtensionOf(*packing.inner);
    WriteArchive(*packing.inner, inner, entries);
    total += static_cast<std::int64_t>(entries.front().data.size());
    entries = {FileEntry(std::string("inner") + ExtensionOf(*packing.inner), ReadBytes(inner))};
  }
  entries.push_back(FileEntry("readme.txt", "read me first"));
  WriteArchive(packing.outer, folder + "/" + stem + ExtensionOf(packing.outer), entries);
  for (const FixtureEntry& entry : entries) {
    total += static_cast<std::int64_t>(entry.data.size());
  }
  return total;
}

// Rising with every chunk, and ending at `total`.
void ExpectCountsUpTo(const Counts& counts, std::int64_t total) {
  ASSERT_GT(counts.size(), 2U) << "a 3 MiB ROM unpacks in more than one chunk";
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << ::testing::PrintToString(counts);
  EXPECT_GT(counts.front(), 0);
  EXPECT_LT(counts.front(), total);
  EXPECT_EQ(counts.back(), total);
}

class UnpackProgressTest : public ::testing::TestWithParam<Packing> {};

TEST_P(UnpackProgressTest, TheTrimCountsEveryByteTheArchiveUnpacks) {
  TrimFixture f;
  const std::string name = std::string("game") + ExtensionOf(GetParam().outer);
  const std::int64_t total = WriteSource(f.source, "game", GetParam(), f.dir.Path());
  CountingHost host;
  f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
  f.state.SourceFileList.SelectNames({name});
  TrimFiles(f.state, host);

  ASSERT_EQ(host.counts.size(), 1U);
  ExpectCountsUpTo(host.counts.front(), total);
}

INSTANTIATE_TEST_SUITE_P(EveryPacking, UnpackProgressTest, ::testing::ValuesIn(kPackings),
                         [](const ::testing::TestParamInfo<Packing>& p) { return std::string(p.param.name); });

// Each command that unpacks archives reports the count, from zero again for the next archive.
TEST(UnpackProgress, EveryCommandCountsEachArchiveOnItsOwn) {
  struct Command {
    const char* name;
    std::function<void(AppState&, RunHost&)> run;
  };
  const Command commands[] = {
      {"trim", [](AppState& state, RunHost& host) { TrimFiles(state, host); }},
      {"rename", [](AppState& state, RunHost& host) { RenameFiles(state, host); }},
      {"identify", [](AppState& state, RunHost& host) { IdentifyRom(state, host); }},
      {"untrim", [](AppState& state, RunHost& host) { UntrimFiles(state, host, {}); }},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    TrimFixture f;
    const std::int64_t first = WriteSource(f.source, "a", kPackings[3], f.dir.Path());
    const std::int64_t second = WriteSource(f.source, "b", kPackings[1], f.dir.Path());
    CountingHost host;
    f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
    f.state.SourceFileList.SelectNames({"a.zip", "b.7z"});
    command.run(f.state, host);

    ASSERT_EQ(host.counts.size(), 2U);
    ExpectCountsUpTo(host.counts[0], first);
    ExpectCountsUpTo(host.counts[1], second);
  }
}

}  // namespace
}  // namespace kelvra
