/*
 * Converts DS saves between raw and DeSmuME form through the save-convert command and compares the
 * files byte for byte. SaveData makes the content, MakeDesmumeFooter and PutLe32 shape the
 * footers, and Convert runs the tool on files in a temporary folder. Contents takes a snapshot of
 * that folder, which shows both what a conversion added and that a refusal changed nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rom/rom_saves.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunBatch;
using test::TempDir;
using test::WriteText;

// Looks at one level only and reads each entry as a file, so it suits folders without subfolders.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadText(entry.path().string());
  }
  return files;
}

// Bytes that differ from offset to offset, as a game's save does.
std::string SaveData(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The i / 256 term keeps blocks of 256 from repeating: offset 0 gives 0, while offset 256
    // gives 33536 + 1, whose low byte is 1. A byte depends on its offset alone, so a shorter save
    // is a prefix of a longer one, which the written-size test relies on.
    bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  }
  return bytes;
}

// Writes the lowest byte first, so 512 becomes 00 02 00 00. There is no bounds check: at + 4 must
// not exceed the size of the string.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

test::BatchResult Convert(const std::string& to, const std::vector<std::string>& files) {
  std::vector<std::string> args{"save-convert", "--to", to};
  args.insert(args.end(), files.begin(), files.end());
  return RunBatch(args);
}

TEST(SaveConvert, RawToDsvAndBackIsByteForByte) {
  for (const std::size_t size : {512U, 8192U, 65536U, 524288U}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string raw = SaveData(size);
    // The whole .nds.sav ending is replaced on the way to Game.dsv, so the way back gives Game.sav
    // and not the first name.
    WriteText(dir / "Game.nds.sav", raw);
    const auto toDsv = Convert("dsv", {dir / "Game.nds.sav"});
    ASSERT_EQ(toDsv.exitCode, 0) << toDsv.err;
    EXPECT_EQ(toDsv.out, "Converted Game.nds.sav to Game.dsv (DeSmuME, " + std::to_string(size) + " bytes of save)\n");
    const std::string dsv = ReadText(dir / "Game.dsv");
    ASSERT_EQ(dsv.size(), size + kDesmumeFooterSize);
    EXPECT_EQ(dsv.substr(0, size), raw);
    const auto footer = ReadDesmumeFooter(dsv);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->writtenSize, size);
    EXPECT_EQ(footer->paddedSize, size);
    EXPECT_EQ(footer->version, 0U);

    // With the source gone, the raw save found afterwards can only come from the second
    // conversion.
    fs::remove(dir / "Game.nds.sav");
    const auto toRaw = Convert("raw", {dir / "Game.dsv"});
    ASSERT_EQ(toRaw.exitCode, 0) << toRaw.err;
    EXPECT_EQ(Contents(dir.Path()), (std::map<std::string, std::string>{{"Game.dsv", dsv}, {"Game.sav", raw}}));
  }
}

// DeSmuME pads what the game wrote up to its own size: the raw save is what the game wrote.
TEST(SaveConvert, DsvToRawRestoresTheWrittenSize) {
  TempDir dir;
  std::string dsv = SaveData(8192) + MakeDesmumeFooter(8192);
  // The footer starts at 8192 and the written size lies 82 bytes into it. Only that field drops to
  // 512; the padded size stays 8192, so the two now differ and the output shows which one is used.
  PutLe32(dsv, 8192 + 82, 512);  // written
  WriteText(dir / "Game.dsv", dsv);
  const auto result = Convert("raw", {dir / "Game.dsv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(dir / "Game.sav"), SaveData(512)) << result.out;
  EXPECT_EQ(ReadText(dir / "Game.dsv"), dsv);
}

// What cannot be converted is a line; no file of the folder changes and none is added.
TEST(SaveConvert, RefusalsChangeNothing) {
  struct Case {
    std::string to;
    std::string name;
    std::string bytes;
    std::string line;
  };
  // 512 bytes of save under a footer that claims 8192, so the claim exceeds what the file holds.
  std::string shortDsv = SaveData(512) + MakeDesmumeFooter(8192);
  const std::vector<Case> cases = {
      {"dsv", "Odd.sav", SaveData(1000),
       "Not converted: Odd.sav: 1000 bytes is not the size of a DS save chip; file left unchanged"},
      {"dsv", "Tiny.sav", SaveData(256),
       "Not converted: Tiny.sav: 256 bytes is not the size of a DS save chip; file left unchanged"},
      {"raw", "Short.dsv", shortDsv,
       "Not converted: Short.dsv: it holds 512 bytes, fewer than its footer says (8192 written, 8192 padded); file "
       "left unchanged"},
      {"raw", "Odd.dsv", SaveData(1000) + MakeDesmumeFooter(1000),
       "Not converted: Odd.dsv: 1000 bytes is not the size of a DS save chip; file left unchanged"},
      {"raw", "Plain.dsv", SaveData(512), "Not converted: Plain.dsv is a raw save already"},
      {"dsv", "Made.sav", SaveData(512) + MakeDesmumeFooter(512), "Not converted: Made.sav is a DeSmuME save already"},
      {"raw", "Taken.dsv", SaveData(512) + MakeDesmumeFooter(512),
       "Not converted: Taken.dsv: Taken.sav was left as it was"},
      {"dsv", "Missing.sav", "", "Not converted: Missing.sav is not a file that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Empty bytes mean the file is not made, which is the Missing.sav case.
    if (!c.bytes.empty()) {
      WriteText(dir / c.name, c.bytes);
    }
    // Present in every case, but only Taken.dsv would convert to this name; for the others it is a
    // neighbour that must survive.
    WriteText(dir / "Taken.sav", "another save");
    const auto before = Contents(dir.Path());
    const auto result = Convert(c.to, {dir / c.name});
    // A refusal is reported in the log and does not make the run fail.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(c.line + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(Contents(dir.Path()), before);
  }
}

}  // namespace
}  // namespace kelvra
