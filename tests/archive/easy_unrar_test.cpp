/*
 * Checks ExtractRar on archives that BuildRar and BuildRarVolumes make, and tests the library
 * callback and the error texts on their own. The parameterised tests run once for RAR 4 and once
 * for RAR 5: the fixture writes an archive beside the scratch folder, ExtractRar unpacks it, and
 * the test compares the tree that is left and the message ExtractError caught. Failures are made
 * by changing an entry's fields before building, by cutting the bytes or by leaving out a volume.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/easy_unrar.h"
#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::BuildRar;
using test::BuildRarVolumes;
using test::ListTree;
using test::RarEntry;
using test::RarSpec;
using test::RarVersion;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The seed alone sets the start value and the arithmetic wraps at 32 bits, so the same size and
// seed give the same bytes on every platform.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = seed * 2654435761U + 1;
  for (auto& b : data) {
    x = x * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>(x >> 16U);
  }
  return data;
}

// Gives a plain entry with all other fields at their defaults; tests then set badCrc, encrypted,
// declaredSize or symlink on it.
RarEntry File(std::string name, std::vector<std::uint8_t> data) {
  RarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

RarEntry Folder(std::string name) {
  RarEntry e;
  e.name = std::move(name);
  e.directory = true;
  return e;
}

// The message of the error ExtractRar raises, or "" when it raises none.
std::string ExtractError(const std::string& archive, const std::string& target) {
  // Only ArchiveError is turned into text; any other exception escapes and fails the test.
  try {
    ExtractRar(archive, target);
  } catch (const ArchiveError& e) {
    return e.what();
  }
  return {};
}

class ExtractRarTest : public ::testing::TestWithParam<RarVersion> {
 protected:
  // The archive lands in dir, not in scratch, so a listing of scratch shows only what was
  // unpacked.
  std::string Write(const RarSpec& spec, const std::string& name = "game.rar") {
    std::string path = dir / name;
    WriteBytes(path, BuildRar(GetParam(), spec));
    return path;
  }
  // Declared before scratch, which is initialised from it.
  TempDir dir;
  std::string scratch = dir.Folder("TEMP");
};

TEST_P(ExtractRarTest, EntriesKeepTheirFolders) {
  const auto rom = Pattern(5000, 1);
  const auto text = Pattern(10, 2);
  RarSpec spec;
  // Game/Disc has no entry of its own and must be made for the file in it, while Empty must appear
  // although nothing lies in it.
  spec.entries = {Folder("Game"), File("Game/Disc/rom.nds", rom), File("readme.txt", text), Folder("Empty")};
  EXPECT_TRUE(ExtractRar(Write(spec), scratch));
  EXPECT_EQ(ListTree(scratch),
            (std::vector<std::string>{"Empty/", "Game/", "Game/Disc/", "Game/Disc/rom.nds", "readme.txt"}));
  EXPECT_EQ(ReadBytes(scratch + "/Game/Disc/rom.nds"), rom);
  EXPECT_EQ(ReadBytes(scratch + "/readme.txt"), text);
}

TEST_P(ExtractRarTest, ALongCommentIsIgnored) {
  RarSpec spec;
  spec.comment = std::string(40000, 'c');
  spec.entries = {File("rom.nds", Pattern(300, 3))};
  ExtractRar(Write(spec), scratch);
  EXPECT_EQ(ReadBytes(scratch + "/rom.nds"), spec.entries[0].data);
}

TEST_P(ExtractRarTest, AFileThatIsNoRarArchiveAddsNothingAndAnswersSoWithoutRaising) {
  const std::string path = dir / "notes.rar";
  test::WriteText(path, "just some text, long enough to look like something: 0123456789");
  // A missing archive is treated like a file of another kind: no error, only the answer false.
  EXPECT_EQ(ExtractError(path, scratch), "");
  EXPECT_EQ(ExtractError(dir / "missing.rar", scratch), "");
  EXPECT_FALSE(ExtractRar(path, scratch));
  EXPECT_FALSE(ExtractRar(dir / "missing.rar", scratch));
  EXPECT_TRUE(ListTree(scratch).empty());
  // An archive with no entries was opened all the same.
  EXPECT_TRUE(ExtractRar(Write(RarSpec{}, "empty.rar"), scratch));
  EXPECT_TRUE(ListTree(scratch).empty());
}

TEST_P(ExtractRarTest, AVolumeSetExtractsAcrossItsVolumes) {
  RarSpec spec;
  spec.entries = {File("a.txt", Pattern(700, 5)), File("Game/rom.nds", Pattern(5000, 6))};
  const auto volumes = BuildRarVolumes(GetParam(), spec, 2048);
  // 5700 bytes of data at 2048 per volume need at least three, so rom.nds runs across more than
  // one border.
  ASSERT_GE(volumes.size(), 3U);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    WriteBytes(dir / ("set.part" + std::to_string(i + 1) + ".rar"), volumes[i]);
  }
  // Only the first volume is named; the others are found by their part numbers, which is why the
  // files are counted from 1.
  ExtractRar(dir / "set.part1.rar", scratch);
  EXPECT_EQ(ReadBytes(scratch + "/a.txt"), spec.entries[0].data);
  EXPECT_EQ(ReadBytes(scratch + "/Game/rom.nds"), spec.entries[1].data);
}

TEST_P(ExtractRarTest, ALaterVolumeOnItsOwnSkipsTheEntryBegunBeforeIt) {
  RarSpec spec;
  spec.entries = {File("Game/rom.nds", Pattern(3000, 16)), File("b.txt", Pattern(100, 17))};
  const auto volumes = BuildRarVolumes(GetParam(), spec, 2048);
  // The 3000 bytes of rom.nds do not fit in one volume, so it begins in the first and ends in the
  // second, where b.txt lies whole. The test rests on this split.
  ASSERT_EQ(volumes.size(), 2U);
  WriteBytes(dir / "set.part1.rar", volumes[0]);
  WriteBytes(dir / "set.part2.rar", volumes[1]);
  ExtractRar(dir / "set.part2.rar", scratch);
  EXPECT_EQ(ListTree(scratch), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(ReadBytes(scratch + "/b.txt"), spec.entries[1].data);
}

TEST_P(ExtractRarTest, AMissingVolumeEndsTheRunWithoutAPrompt) {
  RarSpec spec;
  spec.entries = {File("Game/rom.nds", Pattern(5000, 7))};
  const auto volumes = BuildRarVolumes(GetParam(), spec, 2048);
  WriteBytes(dir / "set.part1.rar", volumes[0]);
  // The third volume is there, so the run must stop at the gap and not go on with a later part.
  WriteBytes(dir / "set.part3.rar", volumes[2]);
  const std::string error = ExtractError(dir / "set.part1.rar", scratch);
  EXPECT_NE(error.find(dir / "set.part1.rar"), std::string::npos) << error;
  EXPECT_NE(error.find("set.part2.rar is missing"), std::string::npos) << error;
  // The part of rom.nds read from the first volume must not stay under the entry's name.
  EXPECT_FALSE(test::Exists(scratch + "/Game/rom.nds"));
}

TEST_P(ExtractRarTest, ACorruptEntryEndsTheRunAfterTheGoodOnes) {
  RarSpec spec;
  spec.entries = {File("one.txt", Pattern(100, 8)), File("two.txt", Pattern(200, 9)),
                  File("rom.nds", Pattern(3000, 10))};
  spec.entries[2].badCrc = true;
  const std::string path = Write(spec);
  const std::string error = ExtractError(path, scratch);
  EXPECT_EQ(error, "Cannot unpack " + path + ": entry \"rom.nds\" cannot be unpacked: CRC error");
  // Entries finished before the broken one are kept; the broken one leaves nothing.
  EXPECT_EQ(ListTree(scratch), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_P(ExtractRarTest, AnEncryptedEntryEndsTheRun) {
  RarSpec spec;
  spec.entries = {File("rom.nds", Pattern(300, 11))};
  spec.entries[0].encrypted = true;
  const std::string path = Write(spec);
  const std::string error = ExtractError(path, scratch);
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_NE(error.find("encrypted"), std::string::npos) << error;
  EXPECT_TRUE(ListTree(scratch).empty());
}

TEST_P(ExtractRarTest, ATruncatedArchiveEndsTheRun) {
  RarSpec spec;
  spec.entries = {File("one.txt", Pattern(100, 12)), File("rom.nds", Pattern(4000, 13))};
  auto bytes = BuildRar(GetParam(), spec);
  // Cuts less than the 4000 bytes of rom.nds, so the end falls inside its data and one.txt before
  // it is still whole.
  bytes.resize(bytes.size() - 2000);
  const std::string path = dir / "cut.rar";
  WriteBytes(path, bytes);
  const std::string error = ExtractError(path, scratch);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(test::Exists(scratch + "/rom.nds"));
}

TEST_P(ExtractRarTest, SizesThatDoNotMatchTheDataAreRefused) {
  struct Case {
    std::uint64_t declared;
    const char* expected;
  };
  // 0x80000000 is 2147483648, the first size refused. 0x100000010 has 16 in its low 32 bits, so a
  // size cut to 32 bits would pass for a tiny entry and miss the limit.
  const Case cases[] = {
      {100, "cannot be unpacked: CRC error"},  // 400 bytes stored for 100 declared
      {1000, "truncated"},                     // 400 bytes stored for 1000 declared
      {0x80000000ULL, "2 GiB or more"},        // claims 2 GiB
      {0x100000010ULL, "2 GiB or more"},       // claims more than 4 GiB
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so the check for an empty tree cannot be upset by the
    // case before.
    TempDir fresh;
    const std::string target = fresh.Folder("TEMP");
    RarSpec spec;
    spec.entries = {File("rom.nds", Pattern(400, 14))};
    spec.entries[0].declaredSize = c.declared;
    const std::string path = fresh / "game.rar";
    WriteBytes(path, BuildRar(GetParam(), spec));
    const std::string error = ExtractError(path, target);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.declared << ": " << error;
    EXPECT_TRUE(ListTree(target).empty()) << c.declared;
  }
}

TEST_P(ExtractRarTest, UnsafeEntriesChangeNothingOutsideTheScratchFolder) {
  // Covers climbing out at once, climbing out after entering a folder, a path from the root, a
  // drive and a bare "..".
  const char* names[] = {"../evil.nds", "Game/../../evil.nds", "/tmp/evil.nds", "C:/evil.nds", ".."};
  for (const char* name : names) {
    TempDir fresh;
    const std::string target = fresh.Folder("TEMP");
    RarSpec spec;
    spec.entries = {File(name, Pattern(50, 15))};
    const std::string path = fresh / "game.rar";
    WriteBytes(path, BuildRar(GetParam(), spec));
    const std::string error = ExtractError(path, target);
    EXPECT_NE(error.find("entry \""), std::string::npos) << name << ": " << error;
    // Lists the folder that holds TEMP, not TEMP itself, so a file written one level up by
    // "../evil.nds" would show.
    EXPECT_EQ(ListTree(fresh.Path()), (std::vector<std::string>{"TEMP/", "game.rar"})) << name;
  }
}

TEST_P(ExtractRarTest, ALinkIsRefused) {
  RarSpec spec;
  RarEntry link = File("rom.nds", {});
  const std::string target = "/etc/passwd";
  // The data of a link entry is the path it points to.
  link.data.assign(target.begin(), target.end());
  link.symlink = true;
  spec.entries = {link};
  const std::string path = Write(spec);
  const std::string error = ExtractError(path, scratch);
  EXPECT_EQ(error, "Cannot unpack " + path + ": entry \"rom.nds\" is a link; links are not unpacked");
  EXPECT_TRUE(ListTree(scratch).empty());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ExtractRarTest, ::testing::Values(RarVersion::Rar4, RarVersion::Rar5),
                         [](const auto& param) { return param.param == RarVersion::Rar4 ? "Rar4" : "Rar5"; });

TEST(ExtractRar, NonAsciiNamesArriveIntact) {
  // RAR 5 stores names as UTF-8; the library hands them through the C library's locale.
  TempDir dir;
  const std::string scratch = dir.Folder("TEMP");
  RarSpec spec;
  // The name mixes characters of two and three bytes in UTF-8, so a conversion that loses or
  // splits either kind gives another path.
  spec.entries = {File("Pokémon/ロム.nds", Pattern(64, 4))};
  WriteBytes(dir / "game.rar", BuildRar(RarVersion::Rar5, spec));
  ExtractRar(dir / "game.rar", scratch);
  EXPECT_EQ(ReadBytes(scratch + "/Pokémon/ロム.nds"), spec.entries[0].data);
}

TEST(RarCallback, DeclinesWhatItCannotAskTheUser) {
  RarCallbackState state;
  // The state travels as an integer, the form in which the callback receives its user data.
  const auto data = reinterpret_cast<RarParam>(&state);
  char volume[] = "/x/set.part2.rar";
  // 0 lets the library go on and -1 makes it stop. The same message comes for a volume that was
  // found and for one that is missing; only the last argument tells them apart, and only the
  // missing one is recorded.
  EXPECT_EQ(RarCallback(0, data, reinterpret_cast<RarParam>(volume), 1), 0);  // next volume found
  EXPECT_TRUE(state.missingVolume.empty());
  EXPECT_EQ(RarCallback(0, data, reinterpret_cast<RarParam>(volume), 0), -1);  // next volume missing
  EXPECT_EQ(state.missingVolume, "/x/set.part2.rar");
  char password[16] = "unchanged";
  EXPECT_EQ(RarCallback(2, data, reinterpret_cast<RarParam>(password), sizeof password), -1);
  EXPECT_TRUE(state.passwordRequested);
  // The buffer must stay as it was: no password is made up for the library.
  EXPECT_STREQ(password, "unchanged");
  // With no state attached the callback must still refuse, and must not follow the null pointer.
  EXPECT_EQ(RarCallback(2, 0, reinterpret_cast<RarParam>(password), sizeof password), -1);
  EXPECT_EQ(RarCallback(99, data, 0, 0), 0);
}

TEST(RarCallback, StopsAnEntryThatProducesMoreThanItDeclares) {
  RarCallbackState state;
  state.entryLimit = 100;
  const auto data = reinterpret_cast<RarParam>(&state);
  // The sizes add up over the calls: 60 + 40 is exactly the limit of 100 and passes, and the next
  // single byte makes 101 and stops the entry.
  EXPECT_EQ(RarCallback(1, data, 0, 60), 0);
  EXPECT_EQ(RarCallback(1, data, 0, 40), 0);
  EXPECT_FALSE(state.entryTooLong);
  EXPECT_EQ(RarCallback(1, data, 0, 1), -1);
  EXPECT_TRUE(state.entryTooLong);
}

TEST(RarErrorText, GivesTheLibraryTextsAndNothingElse) {
  // Codes without a text give an empty string, on both sides of the known range and also at 20,
  // which lies inside it; -1 shows that a negative code is handled the same way.
  const std::pair<int, const char*> table[] = {
      {0, ""},
      {10, ""},
      {11, ""},
      {12, "CRC error"},
      {13, "Bad volume"},
      {14, "Unknown archive format"},
      {15, "Volume open error"},
      {16, "File create error"},
      {17, "File close error"},
      {18, "Read error"},
      {19, "Write error"},
      {20, ""},
      {21, "Unknown error"},
      {22, ""},
      {-1, ""},
  };
  for (const auto& [code, text] : table) {
    EXPECT_EQ(RarErrorText(code), text) << code;
  }
}

}  // namespace
}  // namespace kelvra
