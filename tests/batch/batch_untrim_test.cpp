/*
 * Checks through the batch tool that untrim gives a trimmed ROM its full size back and that a
 * refused ROM stays as it was. The tests build dumps, cut them to their used size, write a DAT,
 * then run identify or untrim and compare output and bytes. A DAT match supplies the size and fill
 * to restore; without one, 0xFF padding goes up to the cartridge capacity and is reported as
 * unverified. Refusals are output lines with exit status 0, while a malformed DAT ends the run
 * with 1. Snapshots of the temporary tree catch unwanted changes elsewhere.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// Cuts a copy, since the vector comes in by value. With kUsed it yields what a trim should leave;
// a length beyond the size would append zeros.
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
      // parse throws on anything that is not JSON, so a stray line of text in the output fails the
      // test too.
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
    const Bytes original = BuildRom(WholeChipRom(fill));
    // The DAT lists the full dump, whose hashes depend on the fill, so it is rewritten for both
    // values.
    WriteText(datPath, BuildDat({{"Space Game (Europe)", "Space Game (Europe).nds", original, "NTR-AXYE-EUR"}}));
    for (const std::optional<ArchiveKind> kind :
         {std::optional<ArchiveKind>(), std::optional(ArchiveKind::Zip), std::optional(ArchiveKind::Rar),
          std::optional(ArchiveKind::SevenZip)}) {
      SCOPED_TRACE(std::to_string(fill) + (kind ? " " + KindName(*kind) : " plain"));
      // Rounds share these folders, and leftovers would show up in the later listing of the
      // source. remove_all accepts a folder that is not there, as with the output in the first
      // round.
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
      EXPECT_EQ(report["trim"],
                nlohmann::json({{"verdict", "already_trimmed"}, {"trimmed_size", kUsed}, {"saved_bytes", 0}}));
      // These are the checksums of the trimmed bytes, while the DAT entry describes the full dump.
      // For the status below, the tool has to account for the padding that was cut off.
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
      // The first untrim wrote a.nds beside the archive. It is removed so that the last listing
      // can show that a run with an output folder leaves the source folder alone.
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
  const Bytes original = BuildRom(WholeChipRom(0xFF));
  // A DAT that knows the game code with other contents: "different", untrimmed unverified.
  Bytes other = original;
  // One changed byte inside the used part alters the hashes but not the game code, so neither fill
  // can lead to a match.
  other[0x300] ^= 0x55;
  WriteText(datPath, BuildDat({{"Space Game (Europe)", "g.nds", other, "NTR-AXYE-EUR"}}));
  WriteBytes(source + "/different.nds", Prefix(original, kUsed));
  Bytes dataTail = Prefix(original, kUsed + 0x100);
  // The last byte sits at 65536 + 255 = 65791, the offset that identify and the refusal must name;
  // the bytes from 65536 up to it are still padding.
  dataTail.back() = 0x12;
  WriteBytes(source + "/data.nds", dataTail);
  RomSpec bad = WholeChipRom(0xFF);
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
  // The trim refuses what identify reports.
  EXPECT_EQ(objects[0]["trim"]["verdict"], "refused_data_in_tail");
  EXPECT_EQ(objects[0]["trim"]["first_data_offset"], kUsed + 0xFF);
  EXPECT_EQ(objects[1]["dat"]["status"], "different");
  EXPECT_EQ(objects[1]["dat"]["fill"], nullptr);

  const BatchResult outside = Untrim({"--output", output, source, "taken.nds"});
  EXPECT_EQ(outside.Lines(),
            (Lines{"Starting Untrim ( 1 ROMs)",
                   "Not untrimmed: taken.nds not written: " + output + "/taken.nds exists and holds another file",
                   "Untrimmed 0 roms"}));
  EXPECT_EQ(ReadText(output + "/taken.nds"), "someone else's file");

  // full.nds is named before different.nds but reported after it, as the output follows the list's
  // order. taken.nds is not named, so the heading counts 4.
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
  const Bytes trimmed = Prefix(BuildRom(WholeChipRom(0xFF)), kUsed);
  WriteBytes(source + "/a.nds", trimmed);
  // The first text breaks off with its elements open; the second is well-formed XML whose rom
  // element has a size and nothing else.
  for (const char* text :
       {"<datafile><game name=\"x\">", "<datafile><game name=\"x\"><rom size=\"1\"/></game></datafile>"}) {
    WriteText(datPath, text);
    for (const char* command : {"identify", "untrim"}) {
      SCOPED_TRACE(std::string(command) + " " + text);
      const BatchResult result = RunBatch({"--program-folder", program, "--dat", datPath, command, source});
      EXPECT_EQ(result.exitCode, 1);
      // Not even the heading may appear: the DAT has to be found good before the run starts, so
      // that no ROM is grown on half a DAT.
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_EQ(result.err.rfind("DAT file " + datPath, 0), 0U) << result.err;
      EXPECT_EQ(ReadBytes(source + "/a.nds"), trimmed);
      EXPECT_EQ(ListTree(source), (Lines{"a.nds"}));
    }
  }
}

// Every entry below `folder` by name, the program folder "prog" left out: a file by its
// SHA-1, a link by where it points.
std::map<std::string, std::string> TreeHashes(const std::string& folder) {
  std::map<std::string, std::string> hashes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    // Drops any path that begins with these four letters, so a test must not give such a name to a
    // file or folder it wants compared.
    if (name.starts_with("prog")) {
      continue;
    }
    // Links are tested first because is_regular_file follows them and would hash the target
    // instead. Folders get no entry of their own.
    if (entry.is_symlink()) {
      hashes[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      hashes[name] = Sha1Hex(ReadBytes(entry.path().string()));
    }
  }
  return hashes;
}

// The CRC-32 of `bytes` followed by `count` bytes of `fill`, without making them: a DAT entry
// for a ROM too large to write in a test.
std::string Crc32WithFillHex(const Bytes& bytes, std::uint8_t fill, std::int64_t count) {
  uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  uLong run = crc32(0L, &fill, 1);  // `length` bytes of fill
  std::int64_t length = 1;
  uLong fillCrc = 0;
  // Works by doubling: `run` is the CRC of `length` fill bytes, and crc32_combine64 joins two CRCs
  // given the length of the second part. For a count of 5, binary 101, it takes 1 byte, skips 2
  // and takes 4. A count just below 8 GiB needs 33 rounds instead of a pass over the data.
  for (std::int64_t left = count; left > 0; left >>= 1) {
    if ((left & 1) != 0) {
      fillCrc = crc32_combine64(fillCrc, run, length);
    }
    run = crc32_combine64(run, run, length);
    length *= 2;
  }
  crc = crc32_combine64(crc, fillCrc, count);
  // Eight hex digits, with leading zeros kept, and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

enum class Refusal { Link, ReadOnly, ReadOnlyAsUser, DatBeyondCapacity, DatOf8GiB };

struct RefusalCase {
  const char* name;
  Refusal refusal;
  std::string line;  // for x.nds, after "Not untrimmed: x.nds "
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

// One refused ROM between two that untrim: the refusal is a line, the run goes on.
class UntrimRefusalTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  TempDir dir;
  std::string program = dir.Folder("prog");
  std::string source = dir.Folder("src");
  // Holds the link's target: beyond the folder given to the tool, yet inside the snapshot, so a
  // write through the link would be seen.
  std::string outside = dir.Folder("outside");
  std::string datPath = dir / "games.dat";
};

constexpr std::int64_t k8GiB = std::int64_t{8} << 30U;

TEST_P(UntrimRefusalTest, TheRefusedRomStaysAsItWasAndTheOthersAreUntrimmed) {
  const RefusalCase& c = GetParam();
  const bool asUser = c.refusal == Refusal::ReadOnlyAsUser;
  if (asUser && (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  const Bytes original = BuildRom(WholeChipRom(0xFF));
  const Bytes trimmed = Prefix(original, kUsed);
  RomSpec bigSpec = WholeChipRom(0xFF);
  bigSpec.title = "BIGGAME";
  // Its own code and title set this ROM apart from the Space Game entry, so the DAT entry added
  // for it decides its outcome.
  bigSpec.gameCode = "BXYE";
  const Bytes big = Prefix(BuildRom(bigSpec), kUsed);
  std::string dat = BuildDat({{"Space Game (Europe)", "g.nds", original, "NTR-AXYE-EUR"}});
  if (c.refusal == Refusal::DatBeyondCapacity) {
    // Hashes and size of the ROM padded to twice what its cartridge holds.
    Bytes claimed = big;
    // 524288 bytes, twice the cartridge's 262144. The hashes of the ROM padded to this size do
    // match, so the refusal has to come from comparing the size with the capacity.
    claimed.resize(2 * kFull, 0xFF);
    dat = BuildDat({{"Space Game (Europe)", "g.nds", original, "NTR-AXYE-EUR"},
                    {"Big Game (Europe)", "b.nds", claimed, "NTR-BXYE-EUR"}});
  } else if (c.refusal == Refusal::DatOf8GiB) {
    // No SHA-1: a CRC-32 is all such a DAT needs to match.
    const std::string rom = "<game name=\"Big Game (Europe)\"><rom name=\"b.nds\" size=\"" + std::to_string(k8GiB) +
                            "\" crc=\"" + Crc32WithFillHex(big, 0xFF, k8GiB - kUsed) +
                            "\" serial=\"NTR-BXYE-EUR\"/></game>\n";
    dat.insert(dat.rfind("</datafile>"), rom);
  }
  WriteText(datPath, dat);
  WriteBytes(source + "/a.nds", trimmed);
  WriteBytes(source + "/z.nds", trimmed);
  const std::string x = source + "/x.nds";
  switch (c.refusal) {
    case Refusal::Link:
      WriteBytes(outside + "/game.nds", trimmed);
      std::filesystem::create_symlink(outside + "/game.nds", x);
      break;
    case Refusal::ReadOnly:
    case Refusal::ReadOnlyAsUser:
      WriteBytes(x, trimmed);
      // Root can write despite mode 0444, so when the suite runs as root the refusal has to come
      // from looking at the mode, not from a failed open.
      ASSERT_EQ(::chmod(x.c_str(), 0444), 0);
      break;
    case Refusal::DatBeyondCapacity:
    case Refusal::DatOf8GiB:
      WriteBytes(x, big);
      break;
  }
  std::vector<std::string> environment;
  if (asUser) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // The other user comes to own the ROMs too, so x.nds is refused for its mode and not for its
    // owner.
    const std::string chown = "chown -R 65534:65534 " + program + " " + source;
    ASSERT_EQ(std::system(chown.c_str()), 0);
    environment = {"HOME=" + dir.Path()};
  }
  const auto before = TreeHashes(dir.Path());

  if (c.refusal == Refusal::DatBeyondCapacity || c.refusal == Refusal::DatOf8GiB) {
    const std::string claimed = std::to_string(c.refusal == Refusal::DatOf8GiB ? k8GiB : 2 * kFull);
    const BatchResult identify =
        RunBatch({"--program-folder", program, "--dat", datPath, "identify", "--json", source, "x.nds", "a.nds"});
    ASSERT_EQ(identify.exitCode, 0) << identify.err;
    ASSERT_EQ(identify.Lines().size(), 2U) << identify.out;
    const auto a = nlohmann::json::parse(identify.Lines()[0]);
    const auto xReport = nlohmann::json::parse(identify.Lines()[1]);
    EXPECT_EQ(a["dat"]["restorable"], true);
    // Status and restorable are separate answers: the hashes may match while the size rules out
    // restoring.
    EXPECT_EQ(xReport["dat"]["status"], "trimmed-good");
    EXPECT_EQ(xReport["dat"]["size"].dump(), claimed);
    EXPECT_EQ(xReport["dat"]["restorable"], false);
    const BatchResult text = RunBatch({"--program-folder", program, "--dat", datPath, "identify", source, "x.nds"});
    const Lines lines = text.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  DAT : matches Big Game (Europe) by its hashes, but the DAT's size of " + claimed +
                            " bytes is more than its cartridge's capacity of 262144 bytes: not restorable"),
              lines.end())
        << text.out;
  }

  const std::vector<std::string> args = {"--program-folder", program, "--dat", datPath, "untrim", source};
  const BatchResult result = asUser ? RunBatchAsNobody(args, environment) : RunBatch(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string verified = " to 262144 bytes with 0xFF padding, verified against the DAT: Space Game (Europe)";
  // x.nds falls between the two good ROMs by name, so the line for z.nds shows that the refusal
  // did not stop the run.
  EXPECT_EQ(result.Lines(), (Lines{"Starting Untrim ( 3 ROMs)", "Untrimmed a.nds" + verified,
                                   "Not untrimmed: x.nds " + c.line, "Untrimmed z.nds" + verified, "Untrimmed 2 roms"}))
      << result.out << result.err;
  // Starts from the snapshot and changes two hashes; equality then also rules out extra files, a
  // replaced link or a changed link target.
  auto expected = before;
  expected["src/a.nds"] = expected["src/z.nds"] = Sha1Hex(original);
  EXPECT_EQ(TreeHashes(dir.Path()), expected);
}

// The last argument turns a case's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UntrimRefusalTest,
    ::testing::Values(
        RefusalCase{"LinkToARomOutsideTheFolder", Refusal::Link,
                    "is a link, which Kelvra does not follow; file left unchanged"},
        RefusalCase{"ReadOnlyRom", Refusal::ReadOnly, "is read-only, file left unchanged"},
        RefusalCase{"ReadOnlyRomOfAnOrdinaryUser", Refusal::ReadOnlyAsUser, "is read-only, file left unchanged"},
        RefusalCase{"DatSizeBeyondTheChipCapacity", Refusal::DatBeyondCapacity,
                    "matches Big Game (Europe) in the DAT, but the DAT's size of 524288 bytes is more than its "
                    "cartridge's capacity of 262144 bytes; file left unchanged"},
        RefusalCase{"DatSizeOf8GiB", Refusal::DatOf8GiB,
                    "matches Big Game (Europe) in the DAT, but the DAT's size of 8589934592 bytes is more than its "
                    "cartridge's capacity of 262144 bytes; file left unchanged"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// A small file system of its own, when the test may mount one.
class SmallDisk {
 public:
  // A failed mount, for instance without the privilege, is kept as a flag for the test to ask
  // about. The body uses folder_ because the parameter has been moved from.
  SmallDisk(std::string folder, const char* size) : folder_(std::move(folder)) {
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  // Runs at the end of a round, before the fixture's temporary folder goes away. MNT_DETACH takes
  // the mount off the tree even if something still uses it.
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
    }
  }
  [[nodiscard]] bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Free space is asked before anything is written: a ROM whose full size does not fit gets a
// line and stays as it was, in place or into an output folder; a smaller one still fits.
TEST_F(BatchUntrimTest, ARomWhoseFullSizeDoesNotFitIsLeftAsItWas) {
  // Both ROMs are written already trimmed, at 65536 bytes. The capacity is 128 KiB shifted left by
  // this value, so 3 gives 1048576 bytes and 0 gives 131072.
  RomSpec large = WholeChipRom(0xFF);
  large.capacity = 3;  // 1 MiB
  large.fileSize = kUsed;
  RomSpec small = WholeChipRom(0xFF);
  small.capacity = 0;  // 128 KiB
  small.fileSize = kUsed;
  const Bytes largeRom = BuildRom(large);
  const Bytes smallRom = BuildRom(small);
  WriteText(datPath, BuildDat({}));
  const std::string unverified = ", unverified (no DAT match): padded to the cartridge capacity";
  for (const bool intoOutput : {false, true}) {
    SCOPED_TRACE(intoOutput ? "into an output folder" : "in place");
    const std::string card = intoOutput ? dir.Folder("card-out") : dir.Folder("card-src");
    // 512 KiB is too little for the large ROM's 1 MiB but enough for the small one. In place, the
    // two files take 128 KiB of it, and growing b.nds takes 64 KiB more.
    const SmallDisk disk(card, "512k");
    if (!disk.Mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string roms = intoOutput ? dir.Folder("roms") : card;
    WriteBytes(roms + "/a.nds", largeRom);
    WriteBytes(roms + "/b.nds", smallRom);
    const auto before = TreeHashes(dir.Path());
    std::vector<std::string> args = {roms};
    if (intoOutput) {
      args.insert(args.begin(), {"--output", card});
    }
    const BatchResult result = Untrim(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const Lines lines = result.Lines();
    ASSERT_EQ(lines.size(), 4U) << result.out;
    // In place, just the growth is needed: 1048576 - 65536 = 983040 more bytes. A new file in the
    // output folder needs the full 1048576.
    const std::string refused =
        "Not untrimmed: a.nds needs " + std::string(intoOutput ? "1048576" : "983040 more") + " bytes, but only ";
    EXPECT_EQ(lines[1].substr(0, refused.size()), refused) << lines[1];
    // The free amount between prefix and suffix is left open, as it depends on what the file
    // system itself uses.
    const std::string end = " are free in " + card + "; nothing was written";
    EXPECT_TRUE(lines[1].ends_with(end)) << lines[1];
    std::string untrimmed = "Untrimmed b.nds to 131072 bytes with 0xFF padding";
    if (intoOutput) {
      untrimmed += " as " + card + "/b.nds";
    }
    EXPECT_EQ(lines[2], untrimmed + unverified);
    EXPECT_EQ(lines[3], "Untrimmed 1 roms");
    auto expected = before;
    // In place the new hash replaces the old one; with an output folder it is an added entry.
    // a.nds keeps its hash, and a partial file would break the comparison.
    Bytes full = smallRom;
    full.resize(0x20000, 0xFF);
    // In place or into the output folder, the full ROM lands on the small disk.
    expected[std::filesystem::relative(card, dir.Path()).string() + "/b.nds"] = Sha1Hex(full);
    EXPECT_EQ(TreeHashes(dir.Path()), expected);
  }
}

}  // namespace
}  // namespace kelvra
