#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/dat_builder.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kUsed = 0x10000;
constexpr std::size_t kFull = 0x40000;  // capacity byte 1: 256 KiB

RomSpec Spec(std::uint8_t fill) {
  RomSpec spec;
  spec.usedSize = kUsed;
  spec.fileSize = kFull;
  spec.capacity = 1;
  spec.fill = fill;
  return spec;
}

Bytes Prefix(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

class BatchUntrimTest : public ::testing::Test {
 protected:
  // The JSON objects identify --json prints, one per line.
  std::vector<nlohmann::json> IdentifyJson(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"--program-folder", program, "--dat", datPath, "identify", "--json", source};
    args.insert(args.end(), names.begin(), names.end());
    const BatchResult result = RunBatch(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<nlohmann::json> objects;
    for (const std::string& line : result.Lines()) {
      objects.push_back(nlohmann::json::parse(line));
    }
    return objects;
  }

  BatchResult Untrim(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--program-folder", program, "--dat", datPath, "untrim"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatch(args);
  }

  TempDir dir;
  std::string program = dir.Folder("prog");
  std::string source = dir.Folder("src");
  std::string output = dir / "out";
  std::string datPath = dir / "games.dat";
};

// trim, identify ("trimmed-good"), untrim: the original comes back byte for byte, for both
// fills, plain and from each kind of archive.
TEST_F(BatchUntrimTest, TrimIdentifyUntrimRoundTrip) {
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
    const Bytes original = BuildRom(Spec(fill));
    WriteText(datPath, BuildDat({{"Space Game (Europe)", "Space Game (Europe).nds", original, "NTR-AXYE-EUR"}}));
    for (const std::optional<ArchiveKind> kind :
         {std::optional<ArchiveKind>(), std::optional(ArchiveKind::Zip), std::optional(ArchiveKind::Rar),
          std::optional(ArchiveKind::SevenZip)}) {
      SCOPED_TRACE(std::to_string(fill) + (kind ? " " + KindName(*kind) : " plain"));
      std::filesystem::remove_all(source);
      std::filesystem::remove_all(output);
      std::filesystem::create_directories(source);
      WriteBytes(source + "/a.nds", original);
      ASSERT_EQ(RunBatch({"--program-folder", program, "trim", "--permanent", source}).exitCode, 0);
      const Bytes trimmed = ReadBytes(source + "/a.nds");
      ASSERT_EQ(trimmed, Prefix(original, kUsed));
      std::string name = "a.nds";
      if (kind) {
        name = std::string("t") + ExtensionOf(*kind);
        WriteArchive(*kind, source + "/" + name, {FileEntry("a.nds", trimmed)});
        std::filesystem::remove(source + "/a.nds");
      }

      const auto objects = IdentifyJson({name});
      ASSERT_EQ(objects.size(), 1U);
      const nlohmann::json& report = objects[0];
      EXPECT_EQ(report["file"], source + "/" + name);
      EXPECT_EQ(report["entry"], kind ? nlohmann::json("a.nds") : nlohmann::json(nullptr));
      EXPECT_EQ(report["game_code"], "AXYE");
      EXPECT_EQ(report["unit"], "DS");
      EXPECT_EQ(report["header_crc_ok"], true);
      EXPECT_EQ(report["size"], kUsed);
      EXPECT_EQ(report["trimmed_size"], kUsed);
      EXPECT_EQ(report["padding"], "none");
      EXPECT_EQ(report["crc32"], Crc32Hex(trimmed));
      EXPECT_EQ(report["sha1"], Sha1Hex(trimmed));
      EXPECT_EQ(report["dat"]["status"], "trimmed-good");
      EXPECT_EQ(report["dat"]["game"], "Space Game (Europe)");
      EXPECT_EQ(report["dat"]["size"], kFull);
      EXPECT_EQ(report["dat"]["fill"], fill == 0xFF ? "0xFF" : "0x00");

      // Plain: grown in place; from an archive: beside it, or into the output folder.
      const BatchResult untrim = Untrim({source, name});
      ASSERT_EQ(untrim.exitCode, 0) << untrim.err;
      EXPECT_NE(untrim.out.find("verified against the DAT: Space Game (Europe)"), std::string::npos) << untrim.out;
      EXPECT_EQ(ReadBytes(source + "/a.nds"), original);
      if (kind) {
        std::filesystem::remove(source + "/a.nds");
        ASSERT_EQ(Untrim({"--output", output, source, name}).exitCode, 0);
        EXPECT_EQ(ReadBytes(output + "/a.nds"), original);
        EXPECT_EQ(ListTree(source), (Lines{name})) << "the archive stays as it was";
      }
    }
  }
}

TEST_F(BatchUntrimTest, RefusalsLeaveEveryFileAsItWas) {
  const Bytes original = BuildRom(Spec(0xFF));
  // A DAT that knows the game code with other contents: "different", untrimmed unverified.
  Bytes other = original;
  other[0x300] ^= 0x55;
  WriteText(datPath, BuildDat({{"Space Game (Europe)", "g.nds", other, "NTR-AXYE-EUR"}}));
  WriteBytes(source + "/different.nds", Prefix(original, kUsed));
  Bytes dataTail = Prefix(original, kUsed + 0x100);
  dataTail.back() = 0x12;
  WriteBytes(source + "/data.nds", dataTail);
  RomSpec bad = Spec(0xFF);
  bad.validChecksum = false;
  WriteBytes(source + "/badheader.nds", Prefix(BuildRom(bad), kUsed));
  WriteBytes(source + "/full.nds", original);
  WriteBytes(source + "/taken.nds", Prefix(original, kUsed));
  std::filesystem::create_directories(output);
  WriteText(output + "/taken.nds", "someone else's file");

  const auto objects = IdentifyJson({"different.nds", "data.nds"});  // in the list's order
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["padding"], "data");
  EXPECT_EQ(objects[0]["first_data_offset"], kUsed + 0xFF);
  EXPECT_EQ(objects[1]["dat"]["status"], "different");
  EXPECT_EQ(objects[1]["dat"]["fill"], nullptr);

  const BatchResult outside = Untrim({"--output", output, source, "taken.nds"});
  EXPECT_EQ(outside.Lines(),
            (Lines{"Starting Untrim ( 1 ROMs)",
                   "Not untrimmed: taken.nds not written: " + output + "/taken.nds exists and holds another file",
                   "Untrimmed 0 roms"}));
  EXPECT_EQ(ReadText(output + "/taken.nds"), "someone else's file");

  const BatchResult result = Untrim({source, "badheader.nds", "data.nds", "full.nds", "different.nds"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.Lines(),
            (Lines{"Starting Untrim ( 4 ROMs)",
                   "Not untrimmed: badheader.nds has no valid DS header checksum, file left unchanged",
                   std::string("Not untrimmed: data.nds holds data after its trimmed size (first byte that is "
                               "not padding at offset 65791), file left unchanged"),
                   std::string("Untrimmed different.nds to 262144 bytes with 0xFF padding, unverified (no DAT "
                               "match): padded to the cartridge capacity"),
                   "Not untrimmed: full.nds is already 262144 bytes, its full size; file left unchanged",
                   "Untrimmed 1 roms"}))
      << result.out;
  EXPECT_EQ(ReadBytes(source + "/different.nds"), original) << "0xFF to the capacity restores a 0xFF-filled dump";
  EXPECT_EQ(ReadBytes(source + "/data.nds"), dataTail);
  EXPECT_EQ(ReadBytes(source + "/full.nds"), original);
  EXPECT_EQ(ReadBytes(source + "/badheader.nds").size(), kUsed);
}

TEST_F(BatchUntrimTest, AMalformedDatEndsTheRunAndChangesNothing) {
  const Bytes trimmed = Prefix(BuildRom(Spec(0xFF)), kUsed);
  WriteBytes(source + "/a.nds", trimmed);
  for (const char* text :
       {"<datafile><game name=\"x\">", "<datafile><game name=\"x\"><rom size=\"1\"/></game></datafile>"}) {
    WriteText(datPath, text);
    for (const char* command : {"identify", "untrim"}) {
      SCOPED_TRACE(std::string(command) + " " + text);
      const BatchResult result = RunBatch({"--program-folder", program, "--dat", datPath, command, source});
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_EQ(result.err.rfind("DAT file " + datPath, 0), 0U) << result.err;
      EXPECT_EQ(ReadBytes(source + "/a.nds"), trimmed);
      EXPECT_EQ(ListTree(source), (Lines{"a.nds"}));
    }
  }
}

}  // namespace
}  // namespace kelvra
