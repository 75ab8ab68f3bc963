// The gate's rules, case by case, on the file systems people keep their collections on: the
// disk (ext4), memory (tmpfs) and a flash cart's card (exFAT, names matched without regard to case).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/exfat_card.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/file_gate.h"
#include "util/file_identity.h"
#include "util/io_error.h"
#include "util/same_content.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadText;
using test::WriteBytes;
using test::WriteText;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The suite runs once for each value. Tmpfs and Exfat depend on the machine, and SetUp skips them
// where it offers none.
enum class Volume { Ext4, Tmpfs, Exfat };

std::string VolumeName(const ::testing::TestParamInfo<Volume>& info) {
  switch (info.param) {
    case Volume::Ext4:
      return "Ext4";
    case Volume::Tmpfs:
      return "Tmpfs";
    case Volume::Exfat:
      return "Exfat";
  }
  return "Unknown";
}

// Every file below `folder` with its bytes: what a user would find there.
std::map<std::string, std::string> Files(const std::string& folder) {
  // Folders get no entry of their own, so a snapshot shows an added empty folder only through what
  // lies in it.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(folder).string();
    // Must come before the regular-file test, which follows links: a link would otherwise be
    // recorded with its target's bytes and look like a copy.
    if (entry.is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[relative] = ReadText(entry.path().string());
    }
  }
  return files;
}

// Bytes up to `used` run 1, 8, 15 and so on, modulo 256; the rest is `fill`. With a `used` that is
// a multiple of 256 the data ends in 0xFA (255 * 7 + 1 = 1786), so its end cannot pass for 0xFF or
// 0x00 fill.
Bytes RomBytes(std::size_t used, std::size_t size, std::uint8_t fill = 0xFF) {
  Bytes bytes(size, fill);
  for (std::size_t i = 0; i < used; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

// The new content: a trimmed ROM of 0x3000 bytes cut from a 0x8000-byte image.
constexpr std::size_t kUsed = 0x2F00;
// Leaves 0x100 bytes of fill behind the data. The earlier trim in the table is cut at kUsed and
// has none, so the two differ in length only.
constexpr std::size_t kTrimmed = 0x3000;
constexpr std::size_t kWhole = 0x8000;

// How the gate is asked: our scratch file renamed or copied over, or the user's ROM copied cut.
enum class Call { PlaceRename, PlaceCopy, CopyPrefix };

// Each test gets a root with three folders. The gate is told of `run` and `scratch` only;
// `elsewhere` stands for everything it must leave alone.
class FileGateTest : public ::testing::TestWithParam<Volume> {
 protected:
  // Mounted once for the suite, not for each test. When `card` stays null, SetUp gives
  // mountFailure as the reason for skipping or failing.
  static void SetUpTestSuite() { card = test::ExfatCard::Mount(32ULL << 20U, mountFailure); }
  static void TearDownTestSuite() { card.reset(); }

  void SetUp() override {
    switch (GetParam()) {
      case Volume::Ext4:
        base = std::make_unique<test::TempDir>();
        root = base->Path();
        break;
      case Volume::Tmpfs:
        if (!fs::is_directory("/dev/shm")) {
          GTEST_SKIP() << "no tmpfs at /dev/shm";
        }
        base = std::make_unique<test::TempDir>("/dev/shm");
        root = base->Path();
        break;
      case Volume::Exfat:
        if (!card) {
          if (test::ExfatRequired()) {
            FAIL() << "exFAT card required but not mounted: " << mountFailure;
          }
          GTEST_SKIP() << "no exFAT card: " << mountFailure;
        }
        // All tests share the one card, so the counter gives each a folder of its own and no test
        // meets another's files.
        root = card->Folder(::testing::UnitTest::GetInstance()->current_test_info()->name() +
                            std::to_string(++cardFolders));
        break;
    }
    run = root + "/run";
    scratch = root + "/scratch";
    elsewhere = root + "/elsewhere";
    for (const std::string& folder : {run, scratch, elsewhere}) {
      fs::create_directories(folder);
    }
  }

  [[nodiscard]] bool Exfat() const { return GetParam() == Volume::Exfat; }
  // Each call builds a new gate, but all of them write to the same `lines`, which grows until a
  // test clears it. The callback holds `this`, so a gate must not outlive its test.
  FileGate Gate() {
    return FileGate({run, scratch}, [this](const std::string& line) { lines.push_back(line); });
  }
  // The two Place calls take `ours`, the file already trimmed. The copy takes `userRom` and cuts
  // it at kTrimmed, so all three offer the target the same 0x3000 bytes.
  GateOutcome Ask(Call call, const std::string& ours, const std::string& userRom, const std::string& target,
                  MayReplace may) {
    FileGate gate = Gate();
    switch (call) {
      case Call::PlaceRename:
        return gate.Place(ours, target, Transfer::Rename, may);
      case Call::PlaceCopy:
        return gate.Place(ours, target, Transfer::Copy, may);
      case Call::CopyPrefix:
        break;
    }
    return gate.Copy(userRom, target, kTrimmed, may);
  }

  static std::unique_ptr<test::ExfatCard> card;
  static std::string mountFailure;
  static int cardFolders;
  // Holds the temporary folder under `root` and stays null on the card, where `root` is a folder
  // of the shared mount.
  std::unique_ptr<test::TempDir> base;
  std::string root, run, scratch, elsewhere;
  Lines lines;
};

std::unique_ptr<test::ExfatCard> FileGateTest::card;
std::string FileGateTest::mountFailure;
int FileGateTest::cardFolders = 0;

// What lies at the target before the gate is asked to put the new ROM there.
enum class AtTarget { Nothing, SameBytes, EarlierTrim, Untrimmed, OtherFile, OtherReadOnly, LinkToOther, Folder };

// One starting state and what must come of it, whichever call is used. `may` is the most the
// caller allows to be replaced.
struct Row {
  const char* name;
  AtTarget at;
  MayReplace may;
  GateOutcome outcome;
  bool targetHoldsNew;  // else it holds what it held
};

// The untrimmed image appears twice to show that the permission decides: with SameRom it gives
// way, with Identical it is kept. SameRom does not stretch to another game's file, which is kept
// as well.
const Row kRows[] = {
    {"free name", AtTarget::Nothing, MayReplace::Identical, GateOutcome::Written, true},
    {"the same bytes", AtTarget::SameBytes, MayReplace::Identical, GateOutcome::AlreadyThere, true},
    {"an earlier, shorter trim", AtTarget::EarlierTrim, MayReplace::SameRom, GateOutcome::Written, true},
    {"the untrimmed image", AtTarget::Untrimmed, MayReplace::SameRom, GateOutcome::Written, true},
    {"the untrimmed image, only identical may go", AtTarget::Untrimmed, MayReplace::Identical, GateOutcome::Kept,
     false},
    {"another file", AtTarget::OtherFile, MayReplace::SameRom, GateOutcome::Kept, false},
    {"another read-only file", AtTarget::OtherReadOnly, MayReplace::SameRom, GateOutcome::Refused, false},
    {"a link to another file", AtTarget::LinkToOther, MayReplace::SameRom, GateOutcome::Refused, false},
    {"a folder", AtTarget::Folder, MayReplace::SameRom, GateOutcome::Refused, false},
};

// Puts at `target` what the row says lies there before the gate is asked.
void Arrange(AtTarget at, const std::string& target, const Bytes& whole, const Bytes& trimmed,
             const std::string& other) {
  switch (at) {
    case AtTarget::Nothing:
      break;
    case AtTarget::SameBytes:
      WriteBytes(target, trimmed);
      break;
    case AtTarget::EarlierTrim:
      // 0x2F00 bytes against the new 0x3000: the missing 0x100 are all 0xFF, so this is the same
      // ROM at another size.
      WriteBytes(target, Bytes(whole.begin(), whole.begin() + kUsed));
      break;
    case AtTarget::Untrimmed:
      WriteBytes(target, whole);
      break;
    case AtTarget::OtherFile:
    case AtTarget::OtherReadOnly:
      WriteText(target, "a different game's ROM");
      // The mode changes after the write, since a read-only file could not be filled by an
      // ordinary user.
      if (at == AtTarget::OtherReadOnly) {
        ::chmod(target.c_str(), 0444);
      }
      break;
    case AtTarget::LinkToOther:
      fs::create_symlink(other, target);
      break;
    case AtTarget::Folder:
      fs::create_directories(target);
      break;
  }
}

// Runs every row through all three calls and compares the whole root before and after, so a stray
// temporary or a changed neighbour fails the test as surely as a wrong target.
TEST_P(FileGateTest, EachRuleHoldsForPlaceAndCopyAlike) {
  for (const Call call : {Call::PlaceRename, Call::PlaceCopy, Call::CopyPrefix}) {
    for (const Row& row : kRows) {
      if ((row.at == AtTarget::LinkToOther || row.at == AtTarget::OtherReadOnly) && Exfat()) {
        continue;  // the card keeps no links, and exfat-fuse no read-only attribute
      }
      SCOPED_TRACE(std::string(row.name) + ", call " + std::to_string(static_cast<int>(call)));
      // Each case starts from empty folders, since the previous one left its target there.
      // `elsewhere` may stay: its one file is written again with the same text below.
      fs::remove_all(run);
      fs::remove_all(scratch);
      fs::create_directories(run);
      fs::create_directories(scratch);
      lines.clear();

      const Bytes whole = RomBytes(kUsed, kWhole);
      const Bytes trimmed(whole.begin(), whole.begin() + kTrimmed);
      const std::string ours = scratch + "/game.nds";
      const std::string userRom = run + "/source.nds";
      // A user's ROM lies whole in `run`; our own file lies already trimmed in `scratch`. Only the
      // file that the call reads is made.
      WriteBytes(call == Call::CopyPrefix ? userRom : ours, call == Call::CopyPrefix ? whole : trimmed);
      const std::string target = run + "/game.nds";
      const std::string other = elsewhere + "/other.nds";
      WriteText(other, "another game");
      Arrange(row.at, target, whole, trimmed, other);
      // Taken last, after source and target are in place, so every later difference is the gate's
      // doing.
      const auto before = Files(root);

      const GateOutcome outcome = Ask(call, ours, userRom, target, row.may);
      EXPECT_EQ(outcome, row.outcome);
      // The target holds what the row says, nothing else changed, and no temporary stayed.
      auto expected = before;
      if (row.targetHoldsNew) {
        expected["run/game.nds"] = std::string(trimmed.begin(), trimmed.end());
      }
      // Only a rename that wrote takes the source away. With AlreadyThere or Kept the scratch file
      // is expected to remain.
      if (call == Call::PlaceRename && outcome == GateOutcome::Written) {
        expected.erase("scratch/game.nds");  // moved, not copied
      }
      EXPECT_EQ(Files(root), expected);
      // Only what was kept or refused has a line, and it names the target.
      EXPECT_EQ(lines.size(), Reached(row.outcome) ? 0U : 1U);
      for (const std::string& line : lines) {
        EXPECT_NE(line.find(target), std::string::npos) << line;
      }
    }
  }
}

// Both ways of writing and the deletion are tried on `elsewhere`, each from a source the gate
// could read, so the place alone is the reason to refuse.
TEST_P(FileGateTest, NothingIsWrittenOrDeletedOutsideTheRunsFolders) {
  const std::string ours = scratch + "/game.nds";
  WriteBytes(ours, RomBytes(0x100, 0x200));
  WriteText(elsewhere + "/user.txt", "the user's");
  FileGate gate = Gate();
  EXPECT_EQ(gate.Place(ours, elsewhere + "/game.nds", Transfer::Rename, MayReplace::SameRom), GateOutcome::Refused);
  EXPECT_EQ(gate.Copy(ours, elsewhere + "/copy.nds", -1, MayReplace::SameRom), GateOutcome::Refused);
  EXPECT_FALSE(gate.Delete(elsewhere + "/user.txt", "a test"));
  EXPECT_EQ(Files(elsewhere), (std::map<std::string, std::string>{{"user.txt", "the user's"}}));
  // Three refusals but two lines: a refused deletion adds none.
  EXPECT_EQ(lines, (Lines{"Not placed: game.nds: " + elsewhere + "/game.nds lies outside the folders of this run",
                          "Not placed: game.nds: " + elsewhere + "/copy.nds lies outside the folders of this run"}));
}

TEST_P(FileGateTest, EveryDeletionIsALineAndOnlyAWritableFileOfTheRunGoes) {
  WriteText(run + "/gone.zip", "source");
  WriteText(run + "/kept.zip", "read-only source");
  ::chmod((run + "/kept.zip").c_str(), 0444);
  WriteText(elsewhere + "/target.txt", "the user's");
  // The entry at link.zip is one that Delete must turn down on every volume, whether a link or a
  // folder.
  if (Exfat()) {
    fs::create_directories(run + "/link.zip");  // the card keeps no links: a folder must stay too
  } else {
    fs::create_symlink(elsewhere + "/target.txt", run + "/link.zip");
  }
  FileGate gate = Gate();
  EXPECT_TRUE(gate.Delete(run + "/gone.zip", "everything it held is in new.7z"));
  // Without the attribute this file would be deleted like any other, so the card is not asked; the
  // check of its text below then holds trivially there.
  if (!Exfat()) {  // exfat-fuse keeps no read-only attribute
    EXPECT_FALSE(gate.Delete(run + "/kept.zip", "a test"));
  }
  EXPECT_FALSE(gate.Delete(run + "/link.zip", "a test"));
  // The line carries the path and the reason given by the caller. The deletions that were turned
  // down left no trace here.
  EXPECT_EQ(lines, (Lines{"Deleted " + run + "/gone.zip: everything it held is in new.7z"}));
  EXPECT_FALSE(fs::exists(run + "/gone.zip"));
  EXPECT_TRUE(fs::exists(run + "/link.zip"));
  EXPECT_EQ(ReadText(run + "/kept.zip"), "read-only source");
  // The link itself must stay, and so must the file it points at.
  EXPECT_EQ(ReadText(elsewhere + "/target.txt"), "the user's");
}

TEST_P(FileGateTest, ASourceIsNeverDeletedAsAnotherSpellingOfWhatReplacedIt) {
  WriteText(run + "/game.7z", "the repacked archive");
  FileGate gate = Gate();
  if (Exfat()) {
    // On the card both names reach one file: deleting the "source" would lose the output.
    EXPECT_FALSE(gate.Delete(run + "/GAME.7z", "a test", run + "/game.7z"));
    EXPECT_EQ(ReadText(run + "/game.7z"), "the repacked archive");
    EXPECT_TRUE(lines.empty());
  } else {
    // With case-sensitive names this is a second file, so the deletion goes ahead and must leave
    // the archive alone.
    WriteText(run + "/GAME.7z", "the source");
    EXPECT_TRUE(gate.Delete(run + "/GAME.7z", "a test", run + "/game.7z"));
    EXPECT_EQ(ReadText(run + "/game.7z"), "the repacked archive");
  }
}

// Two games' archives of one size and time are two files, whatever the spelling of their names.
TEST_P(FileGateTest, SameFileIsNeverDecidedBySizeAndTime) {
  // Both texts are 11 bytes long, and the times are made equal below, so only the files' identity
  // is left to tell them apart.
  WriteText(run + "/game.7z", "first game!");
  WriteText(run + "/a.7z", "other game!");
  const fs::file_time_type when = fs::last_write_time(run + "/game.7z");
  fs::last_write_time(run + "/a.7z", when);
  // Off the card GAME.7z does not exist, and a missing file is not the same as an existing one. On
  // the card it reaches game.7z, which is still not a.7z.
  EXPECT_FALSE(SameFile(run + "/GAME.7z", run + "/a.7z"));
  EXPECT_FALSE(SameFile(run + "/a.7z", run + "/GAME.7z"));
  EXPECT_EQ(SameFile(run + "/GAME.7z", run + "/game.7z"), Exfat());
  EXPECT_TRUE(SameFile(run + "/game.7z", run + "/game.7z"));
}

TEST_P(FileGateTest, CopyingAFileOntoItselfIsAnError) {
  WriteBytes(run + "/game.nds", RomBytes(0x100, 0x200));
  FileGate gate = Gate();
  // The first 0x100 bytes and the whole file are one ROM at two sizes, which SameRom would let be
  // replaced. The error must come before the file is cut, or the only copy would be shortened.
  EXPECT_THROW(gate.Copy(run + "/game.nds", run + "/game.nds", 0x100, MayReplace::SameRom), IoError);
  EXPECT_EQ(ReadBytes(run + "/game.nds"), RomBytes(0x100, 0x200));
}

INSTANTIATE_TEST_SUITE_P(OnEachVolume, FileGateTest, ::testing::Values(Volume::Ext4, Volume::Tmpfs, Volume::Exfat),
                         VolumeName);

// SameRom needs equal bytes over the common length and nothing but fill in what the longer side
// has beyond it. A limit of -1 compares the whole first file; any other value compares that many
// bytes of it.
TEST(CompareContent, TellsIdenticalFromTheSameRomAtAnotherSizeFromAnythingElse) {
  test::TempDir dir;
  const Bytes whole = RomBytes(0x1000, 0x4000);
  WriteBytes(dir / "whole", whole);
  WriteBytes(dir / "cut", Bytes(whole.begin(), whole.begin() + 0x1800));
  WriteBytes(dir / "zeros", [&] {
    Bytes b(whole.begin(), whole.begin() + 0x1000);
    b.resize(0x2000, 0x00);
    return b;
  }());
  Bytes data = whole;
  // Lies beyond the 0x1800 bytes of "cut", so it shows only if the longer file's tail is looked
  // at.
  data[0x3000] = 0x12;  // data in the tail: another image
  WriteBytes(dir / "data", data);
  WriteBytes(dir / "empty", {});
  EXPECT_EQ(CompareContent(dir / "whole", -1, dir / "whole"), ContentMatch::Identical);
  EXPECT_EQ(CompareContent(dir / "whole", 0x1800, dir / "cut"), ContentMatch::Identical);
  EXPECT_EQ(CompareContent(dir / "whole", -1, dir / "cut"), ContentMatch::SameRom);
  // The order of the two files makes no difference.
  EXPECT_EQ(CompareContent(dir / "cut", -1, dir / "whole"), ContentMatch::SameRom);
  // They part at 0x1000, within the 0x1800 bytes both have, so the lengths never come into it.
  EXPECT_EQ(CompareContent(dir / "zeros", -1, dir / "cut"), ContentMatch::Different);  // 0x00 fill, then 0xFF
  // The limit stops exactly where the data ends, so no 0xFF of "whole" is compared and the 0x1000
  // zero bytes are a uniform tail.
  EXPECT_EQ(CompareContent(dir / "whole", 0x1000, dir / "zeros"), ContentMatch::SameRom);
  EXPECT_EQ(CompareContent(dir / "whole", -1, dir / "data"), ContentMatch::Different);
  EXPECT_EQ(CompareContent(dir / "cut", -1, dir / "data"), ContentMatch::Different);
  // An empty file shares no byte with the ROM and must not count as a very short trim of it.
  EXPECT_EQ(CompareContent(dir / "whole", -1, dir / "empty"), ContentMatch::Different);
  EXPECT_EQ(CompareContent(dir / "whole", -1, dir / "missing"), ContentMatch::Different);
  EXPECT_EQ(CompareContent(dir / "whole", 0x5000, dir / "whole"), ContentMatch::Different);  // shorter than asked
}

}  // namespace
}  // namespace kelvra
