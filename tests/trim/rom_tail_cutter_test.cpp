#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/easy_unrar.h"
#include "archive/entry_sink.h"
#include "rom/nds_rom.h"
#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "trim/rom_tail_cutter.h"
#include "util/file_io.h"
#include "util/unique_fd.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

// ROMs as archives hold them: the cutter holds back exactly the tails the trim step would
// cut, and what it leaves in the file tells the same facts as the whole image.
TEST(RomTailCutter, HoldsBackTheTailsTheTrimStepCutsAndAgreesOnTheFacts) {
  struct Case {
    const char* name;
    RomSpec spec;
    bool heldBack;
    std::int64_t fillFrom = -1;  // the fill written again from here: the builder's banner may reach past the cut
  };
  RomSpec wifi = RomOfSize(0x10000, 0x40000);
  wifi.wifiBlock = true;
  RomSpec dsi = RomOfSize(0x10000, 0x40000);
  dsi.unitCode = 0x03;
  dsi.dsiUsedSize = 0x30000;
  RomSpec invalid = RomOfSize(0x10000, 0x40000);
  invalid.validChecksum = false;
  RomSpec bannerPastCut = RomOfSize(0x10000, 0x40000);
  bannerPastCut.iconOffset = 0x20000;
  RomSpec bannerAtCut = RomOfSize(0x10000, 0x40000);
  bannerAtCut.iconOffset = 0x10000 - 0x840;  // the block ends at the cut; its reads go past it
  RomSpec noUsedSize = RomOfSize(0, 0x80000);
  noUsedSize.capacity = 1;  // the cut falls at the chip's 256 KiB
  RomSpec zeroFill = RomOfSize(0x10000, 0x40000);
  zeroFill.fill = 0x00;
  const std::vector<Case> cases = {
      {"a plain image", RomOfSize(0x10000, 0x40000), true},
      {"a wireless block", wifi, true},
      {"a DSi area", dsi, true},
      {"zero fill", zeroFill, true},
      {"no used size: the chip's capacity", noUsedSize, true},
      {"the banner block's reads reach past the cut", bannerAtCut, true, 0x10000},
      {"an invalid header checksum", invalid, false},
      {"already trimmed", RomOfSize(0x40000, 0x40000), false},
      {"smaller than its used size", RomOfSize(0x40000, 0x20000), false},
      {"the header names a banner past the cut", bannerPastCut, false},
      {"shorter than a header", RomOfSize(0x10000, 0x100), false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rom = BuildRom(c.spec);
    if (c.fillFrom >= 0) {
      std::fill(rom.begin() + c.fillFrom, rom.end(), c.spec.fill);
    }
    const auto size = static_cast<std::int64_t>(rom.size());
    for (const std::size_t chunk : {std::size_t{509}, std::size_t{65536}, rom.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      TempDir dir;
      WriteBytes(dir / "whole.nds", rom);
      const UniqueFd whole = UniqueFd::Open(dir / "whole.nds", {});
      const UnpackedRomFacts expected = ReadUnpackedRomFacts(whole, "whole.nds", size);
      ASSERT_EQ(expected.Cuttable(size), c.heldBack);

      RomTailCutter cutter(true);
      const std::string path = dir / "rom.nds";
      {
        EntrySink sink(path, size, CutterWanting(&cutter, path, size));
        for (std::size_t at = 0; at < rom.size(); at += chunk) {
          sink.Write(rom.data() + at, std::min(chunk, rom.size() - at), static_cast<std::int64_t>(at));
        }
        sink.Commit();
      }
      const std::vector<std::uint8_t> unpacked = ReadBytes(path);
      if (!c.heldBack) {
        EXPECT_FALSE(cutter.HeldBackSize(path));
        EXPECT_EQ(unpacked, rom);
        continue;
      }
      ASSERT_EQ(cutter.HeldBackSize(path), size);
      // Beyond the cut, at most the few bytes the reads of the header's facts reach.
      const UniqueFd held = UniqueFd::Open(path, {});
      const RomRecord record = ReadRom(held, path);
      const std::int64_t reads = RomReadsEnd(*record, held, size);
      EXPECT_EQ(static_cast<std::int64_t>(unpacked.size()), std::max(expected.trimmed, reads));
      EXPECT_LT(reads - expected.trimmed, 0x940);
      EXPECT_TRUE(std::equal(unpacked.begin(), unpacked.end(), rom.begin()));
      const UnpackedRomFacts facts = ReadUnpackedRomFacts(held, path, size);
      EXPECT_EQ(facts.key, expected.key);
      EXPECT_EQ(facts.wifi, expected.wifi);
      EXPECT_EQ(facts.validHeader, expected.validHeader);
      EXPECT_EQ(facts.trimmed, expected.trimmed);
      EXPECT_EQ(facts.extentsEnd, expected.extentsEnd);
    }
  }
}

// Only the names the trim step searches for are its ROMs; a later entry of the same name
// replaces the record of the earlier one.
TEST(RomTailCutter, KnowsTheNamesAndTheLatestEntryOfEach) {
  RomTailCutter cutter(true);
  EXPECT_TRUE(cutter.Wants("/tmp/TEMP/game.nds", 10));
  EXPECT_TRUE(cutter.Wants("/tmp/TEMP/Sub/GAME.NDS", 10));
  EXPECT_TRUE(cutter.Wants("/tmp/TEMP/game.nds.txt", 10));  // the search matches it too
  EXPECT_FALSE(cutter.Wants("/tmp/TEMP/game.Nds", 10));
  EXPECT_FALSE(cutter.Wants("/tmp/TEMP/readme.txt", 10));

  TempDir dir;
  const std::string path = dir / "rom.nds";
  WriteBytes(path, {1, 2, 3});
  cutter.Committed(path, true, 1000);
  EXPECT_EQ(cutter.HeldBackSize(path), 1000);
  EXPECT_FALSE(cutter.HeldBackSize(dir / "other.nds"));
  cutter.Committed(path, false, 3);
  EXPECT_FALSE(cutter.HeldBackSize(path));
}

// A RAR entry the step takes from the library's chunks, but keeps whole, looks as the
// library would have written it: same bytes, mode and time.
TEST(RomTailCutter, ARarEntryWrittenFromTheChunksLooksAsTheLibraryWritesIt) {
  RomSpec notARom = RomOfSize(0x10000, 0x40000);
  notARom.validChecksum = false;
  RarEntry stored;
  stored.name = "Game/stored.nds";
  stored.data = BuildRom(notARom);
  RarEntry unixMode = stored;
  unixMode.name = "Game/unix.nds";
  unixMode.unixMode = 0640;
  RarEntry readOnly = stored;
  readOnly.name = "Game/readonly.nds";
  readOnly.readOnly = true;
  RarEntry unixReadOnly = stored;
  unixReadOnly.name = "Game/unix-readonly.nds";
  unixReadOnly.unixMode = 0444;
  const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(5);
  for (const RarVersion version : {RarVersion::Rar4, RarVersion::Rar5}) {
    TempDir dir;
    WriteBytes(dir / "game.rar", BuildRar(version, {{stored, unixMode, readOnly, unixReadOnly}, {}}));
    const std::string byLibrary = dir.Folder("library");
    const std::string bySink = dir.Folder("sink");
    ExtractRar(dir / "game.rar", byLibrary);
    RomTailCutter cutter(true);
    ExtractRar(dir / "game.rar", bySink, {}, &cutter);
    for (const char* name : {"Game/stored.nds", "Game/unix.nds", "Game/readonly.nds", "Game/unix-readonly.nds"}) {
      SCOPED_TRACE(std::string(version == RarVersion::Rar4 ? "RAR 4 " : "RAR 5 ") + name);
      const std::string library = byLibrary + "/" + name;
      const std::string sink = bySink + "/" + name;
      EXPECT_EQ(ReadBytes(sink), ReadBytes(library));
      EXPECT_EQ(std::filesystem::status(sink).permissions(), std::filesystem::status(library).permissions());
      const auto libraryTime = std::filesystem::last_write_time(library);
      if (libraryTime < before) {
        EXPECT_EQ(std::filesystem::last_write_time(sink), libraryTime);  // the stored time
      } else {
        EXPECT_GE(std::filesystem::last_write_time(sink), before);  // none stored: the time of writing
      }
    }
  }
}

}  // namespace
}  // namespace kelvra
