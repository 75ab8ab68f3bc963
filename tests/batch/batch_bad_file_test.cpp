// One bad file among many: its lines, and the run goes on with the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

// Size and hash: a difference shows as a short line, not as two ROMs' bytes.
std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

Tree Files(const std::string& folder) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] = Digest(ReadText(entry.path().string()));
    }
  }
  return files;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string Trimmed(const RomSpec& spec) {
  return Text(BuildRom(spec)).substr(0, spec.usedSize);
}

std::size_t CountOf(const Lines& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class BatchBadFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
  std::string out = dir / "out";
};

// Damaged archives of every kind, a ROM whose header cannot be trimmed and an output that
// cannot be written, between good entries: each good one is done, each bad one is named with
// its reason and left as it was.
TEST_F(BatchBadFileTest, EveryGoodEntryIsDoneAndEachBadOneHasItsLines) {
  auto badZip = BuildStoredZip({{"rom.nds", BuildRom(Rom256KiB("BADZIP")), {}}});
  badZip[1000] ^= 0xFF;
  WriteBytes(roms + "/b.zip", badZip);
  RarEntry badEntry;
  badEntry.name = "rom.nds";
  badEntry.data = BuildRom(Rom256KiB("BADRAR"));
  badEntry.badCrc = true;
  RarSpec badRar;
  badRar.entries = {badEntry};
  WriteBytes(roms + "/c.rar", BuildRar(RarVersion::Rar5, badRar));
  WriteText(roms + "/d.7z", "not an archive at all");
  auto badHeader = BuildRom(Rom256KiB("BADHDR"));
  badHeader[0x83] = 0xF0;  // a used size no ROM has
  WriteBytes(roms + "/e.nds", badHeader);
  WriteArchive(ArchiveKind::Zip, roms + "/a.zip", {FileEntry("a.nds", BuildRom(Rom256KiB("GOODA")))});
  WriteArchive(ArchiveKind::SevenZip, roms + "/f.7z", {FileEntry("f.nds", BuildRom(Rom256KiB("GOODF")))});
  WriteRom(roms + "/g.nds", Rom256KiB("GOODG"));
  WriteRom(roms + "/h.nds", Rom256KiB("GOODH"));
  // The folder for game h cannot be made: a file holds its name.
  fs::create_directories(out);
  WriteText(out + "/h", "someone's file");
  const Tree before = Files(dir.Path());

  const BatchResult result = RunBatch({"--program-folder", prog, "trim", "--output", out, "--separate-folders", roms});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(result.err, "");
  const Lines lines = result.Lines();
  for (const char* bad : {"b.zip", "c.rar", "e.nds", "h.nds"}) {
    EXPECT_EQ(CountOf(lines, std::string("Error handling ") + bad + ", skipping file"), 1U) << bad << "\n"
                                                                                            << result.out;
  }
  EXPECT_EQ(CountOf(lines, "d.7z could not be unpacked, skipping"), 1U) << result.out;
  EXPECT_EQ(CountOf(lines, "Successfully trimmed 3 roms"), 1U) << result.out;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("TEMP"), std::string::npos) << "an internal name in: " << line;
    EXPECT_EQ(line.find(".kelvra-"), std::string::npos) << "a temporary name in: " << line;
  }
  // What the user finds: the three good ROMs trimmed in their folders, everything else as it was.
  Tree expected = before;
  expected["out/a/a.nds"] = Digest(Trimmed(Rom256KiB("GOODA")));
  expected["out/f/f.nds"] = Digest(Trimmed(Rom256KiB("GOODF")));
  expected["out/g/g.nds"] = Digest(Trimmed(Rom256KiB("GOODG")));
  Tree after = Files(dir.Path());
  for (const char* own : {"prog/TEMP.lock", "prog/TEMP/KELVRA-TEMP-FOLDER.txt", "prog/rename-journal.jsonl"}) {
    after.erase(own);
  }
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(ListTree(prog + "/TEMP").empty());
}

}  // namespace
}  // namespace kelvra
