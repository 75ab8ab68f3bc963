/*
 * Pins down how settings are parsed from INI text and how a write changes the file on disk. Most
 * tests put a file into a fresh temporary folder, read or write through IniFile, and compare the
 * typed value or the exact bytes left behind. Reads fall back to the caller's default whenever a
 * value is absent or malformed, so many tests choose a default that differs from the stored value.
 * Writes go to disk at once, keep unrelated lines and line endings, and either succeed completely
 * or throw IoError with the old content intact.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

#include "state/ini_file.h"
#include "support/file_size_limit.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// The default is part of each row because a rejected text shows up only as the default coming
// back.
struct IntegerCase {
  const char* text;
  int defaultValue;
  int expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" default " << c.defaultValue;
}

class ParseIniIntegerCases : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIniIntegerCases, ReadsTheEncoding) {
  EXPECT_EQ(ParseIniInteger(GetParam().text, GetParam().defaultValue), GetParam().expected) << GetParam().text;
}

// Hex values may fill 32 bits and are then read as signed, so $FFFFFFFF gives -1, while $100000000
// needs a 33rd bit and falls back to 5. Decimals must fit a signed int: 2147483647 is accepted,
// 2147483648 is not. A prefix without digits, a second sign or trailing characters reject the
// whole text instead of yielding the part before them. The smallest int is written as a
// subtraction because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(All, ParseIniIntegerCases,
                         ::testing::Values(IntegerCase{"0", 5, 0}, IntegerCase{"42", 5, 42}, IntegerCase{"-7", 5, -7},
                                           IntegerCase{"+3", 5, 3}, IntegerCase{"0x1", 5, 1},
                                           IntegerCase{"0X1f", 5, 31}, IntegerCase{"$10", 5, 16},
                                           IntegerCase{"$ff", 5, 255}, IntegerCase{"$FFFFFFFF", 5, -1},
                                           IntegerCase{"-$10", 5, -16}, IntegerCase{"0x", 5, 5}, IntegerCase{"$", 5, 5},
                                           IntegerCase{"", 5, 5}, IntegerCase{"abc", 3, 3}, IntegerCase{"yes", 0, 0},
                                           IntegerCase{"1.5", 5, 5}, IntegerCase{"12a", 5, 5},
                                           IntegerCase{"0x1g", 5, 5}, IntegerCase{"2147483647", 5, 2147483647},
                                           IntegerCase{"-2147483648", 5, -2147483647 - 1},
                                           IntegerCase{"2147483648", 5, 5}, IntegerCase{"$100000000", 5, 5},
                                           IntegerCase{"99999999999999999999999", 5, 5}, IntegerCase{"--1", 5, 5},
                                           IntegerCase{"007", 5, 7}));

TEST(IniFile, AMissingFileReadsDefaultsAndIsNotCreatedByReading) {
  TempDir dir;
  const IniFile ini(dir / "KELVRA2.INI");
  EXPECT_EQ(ini.ReadString("PATHS", "START PATH", "/def"), "/def");
  EXPECT_EQ(ini.ReadInteger("SETS", "RepackAs", 3), 3);
  EXPECT_TRUE(ini.ReadBool("SETS", "StatusLog", true));
  EXPECT_FALSE(ini.ValueExists("SETS", "StatusLog"));
  EXPECT_FALSE(test::Exists(dir / "KELVRA2.INI"));
}

// RepackAs occurs three times with the values 1, 2 and 0, and the first one wins even though a
// second section of the same name follows. Blanks around the key and the value are dropped.
TEST(IniFile, SectionsAndKeysIgnoreCaseAndTheFirstOfEqualNamesCounts) {
  TempDir dir;
  WriteText(dir / "s.ini", "[sets]\r\n  repackas = 1 \r\nRepackAs=2\r\n[SETS]\r\nRepackAs=0\r\n[Other]\r\nx=y\r\n");
  const IniFile ini(dir / "s.ini");
  EXPECT_EQ(ini.ReadInteger("SETS", "RepackAs", 3), 1);
  EXPECT_EQ(ini.ReadString("other", "X", ""), "y");
  EXPECT_TRUE(ini.ValueExists("Sets", "REPACKAS"));
  EXPECT_FALSE(ini.ValueExists("Other", "RepackAs"));
}

TEST(IniFile, BooleansAreIntegersThatAreNotZero) {
  TempDir dir;
  WriteText(dir / "s.ini", "[R]\nTwo=2\nMinus=-1\nZero=0\nYes=yes\nEmpty=\nHex=$0\n");
  const IniFile ini(dir / "s.ini");
  EXPECT_TRUE(ini.ReadBool("R", "Two", false));
  EXPECT_TRUE(ini.ReadBool("R", "Minus", false));
  EXPECT_FALSE(ini.ReadBool("R", "Zero", true));
  // "yes" is no integer, so the result follows the default; asking with both defaults tells this
  // apart from a fixed answer.
  EXPECT_FALSE(ini.ReadBool("R", "Yes", false));
  EXPECT_TRUE(ini.ReadBool("R", "Yes", true));
  EXPECT_TRUE(ini.ReadBool("R", "Empty", true));
  EXPECT_FALSE(ini.ReadBool("R", "Hex", true));
}

// Longer values are cut without an error. Only the first "=" separates key from value, so "Eq=a=b"
// keeps the second one.
TEST(IniFile, StringsAreReadUpTo2047Characters) {
  TempDir dir;
  WriteText(dir / "s.ini", "[P]\nLong=" + std::string(3000, 'a') + "\nEq=a=b\n");
  const IniFile ini(dir / "s.ini");
  EXPECT_EQ(ini.ReadString("P", "Long", ""), std::string(2047, 'a'));
  EXPECT_EQ(ini.ReadString("P", "Eq", ""), "a=b");
}

TEST(IniFile, AWriteCreatesTheFileAndAddsSectionsAndKeys) {
  TempDir dir;
  IniFile ini(dir / "KELVRA2.INI");
  ini.WriteBool("TRIM", "Permatrim", true);
  ini.WriteInteger("SETS", "RepackAs", -1);
  // TRIM already exists, so the key joins that section although SETS was added after it.
  ini.WriteString("TRIM", "Extra", "v a l");
  EXPECT_EQ(ReadText(dir / "KELVRA2.INI"), "[TRIM]\nPermatrim=1\nExtra=v a l\n[SETS]\nRepackAs=-1\n");
  EXPECT_TRUE(ini.ReadBool("TRIM", "Permatrim", false));
  EXPECT_EQ(ini.ReadInteger("SETS", "RepackAs", 3), -1);
}

TEST(IniFile, AWriteChangesOnlyItsOwnLine) {
  TempDir dir;
  const std::string original =
      "; kept comment\r\n[SETS]\r\nStatusLog=0\r\n\r\n[renamer]\r\n  seperator = 2\r\nodd "
      "line\r\n\r\n[WINDOW]\r\nTop=1";
  WriteText(dir / "s.ini", original);
  IniFile ini(dir / "s.ini");
  // The key is found despite its different case, and its line is rewritten in the caller's
  // spelling without the old indentation or blanks. The comment, the line without "=" and the CRLF
  // endings stay.
  ini.WriteInteger("RENAMER", "Seperator", 1);
  EXPECT_EQ(
      ReadText(dir / "s.ini"),
      "; kept comment\r\n[SETS]\r\nStatusLog=0\r\n\r\n[renamer]\r\nSeperator=1\r\nodd line\r\n\r\n[WINDOW]\r\nTop=1");
  // A new key goes after the last filled line of its section, ahead of the blank line that sets
  // off the next one.
  ini.WriteBool("SETS", "RepackAs", false);
  // The file ends without a line break after "Top=1", so one has to be added first or the two keys
  // would run together.
  ini.WriteInteger("WINDOW", "Left", 5);
  EXPECT_EQ(ReadText(dir / "s.ini"),
            "; kept comment\r\n[SETS]\r\nStatusLog=0\r\nRepackAs=0\r\n\r\n[renamer]\r\nSeperator=1\r\nodd line\r\n\r\n"
            "[WINDOW]\r\nTop=1\r\nLeft=5\r\n");
}

TEST(IniFile, WritesReachTheDiskAtOnceAndSeeChangesMadeByOthers) {
  TempDir dir;
  IniFile ini(dir / "s.ini");
  ini.WriteString("PATHS", "START PATH", "/one");
  // Another program's edit, made while ini is still open. The next write must start from the file
  // as it now stands, or section X would be lost.
  WriteText(dir / "s.ini", ReadText(dir / "s.ini") + "[X]\nY=1\n");
  ini.WriteString("PATHS", "START PATH", "/two");
  EXPECT_EQ(ReadText(dir / "s.ini"), "[PATHS]\nSTART PATH=/two\n[X]\nY=1\n");
}

// A write replaces the file with a new one (a new inode), so an unchanged inode shows that a
// value written again as it stands left the file alone.
TEST(IniFile, AValueWrittenAsItStandsLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir / "s.ini";
  WriteText(path, "[PATHS]\r\nCustom Output=/roms\r\n");
  IniFile ini(path);
  const auto inode = [&] {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
  };
  const auto before = inode();
  ini.WriteString("PATHS", "Custom Output", "/roms");
  EXPECT_EQ(inode(), before);
  // The counterpart to the check above: a real change must give a new inode, which shows that the
  // comparison can detect a rewrite.
  ini.WriteString("PATHS", "Custom Output", "/other");
  EXPECT_NE(inode(), before);
  EXPECT_EQ(ReadText(path), "[PATHS]\r\nCustom Output=/other\r\n");
}

// Replacing a file by renaming needs write permission on the folder, not on the file, so the
// read-only mode has to be respected explicitly.
TEST(IniFile, AReadOnlyFileRaisesUnableToWriteAndKeepsItsContent) {
  TempDir dir;
  const std::string path = dir / "KELVRA2.INI";
  WriteText(path, "[TRIM]\nPermatrim=0\n");
  test::MakeReadOnly(path);
  IniFile ini(path);
  try {
    ini.WriteBool("TRIM", "Permatrim", true);
    // Without this, a write that returned normally would pass the test.
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_EQ(ReadText(path), "[TRIM]\nPermatrim=0\n");
  // The refused value must not linger in memory either: a read still gives the stored 0, not the
  // true that was passed.
  EXPECT_FALSE(ini.ReadBool("TRIM", "Permatrim", true));
}

TEST(IniFile, AFailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "KELVRA2.INI";
  const std::string old = "[PATHS]\nSTART PATH=" + std::string(600, 'p') + "\n";
  WriteText(path, old);
  IniFile ini(path);
  {
    // The old file is already 620 bytes long, so its new version cannot fit into 512 and the write
    // fails partway. The block ends the limit before the checks that follow.
    test::ScopedFileSizeLimit limit(512);
    EXPECT_THROW(ini.WriteString("PATHS", "Custom Output", "/x"), IoError);
  }
  EXPECT_EQ(ReadText(path), old);
  // Counts the entries of the folder: only the settings file itself may remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// A write creates a missing file but not the folders above it.
TEST(IniFile, AMissingFolderIsUnableToWrite) {
  TempDir dir;
  IniFile ini(dir / "no/such/KELVRA2.INI");
  try {
    ini.WriteBool("TRIM", "Permatrim", true);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir / "no/such/KELVRA2.INI");
  }
}

// The new content must replace the link's target; replacing the path as given would turn the link
// into a plain file and leave real.ini stale.
TEST(IniFile, ALinkedSettingsFileStaysALink) {
  TempDir dir;
  WriteText(dir / "real.ini", "[A]\nB=1\n");
  std::filesystem::create_symlink(dir / "real.ini", dir / "KELVRA2.INI");
  IniFile ini(dir / "KELVRA2.INI");
  ini.WriteInteger("A", "B", 2);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "KELVRA2.INI"));
  EXPECT_EQ(ReadText(dir / "real.ini"), "[A]\nB=2\n");
}

TEST(IniFile, JunkReadsAsDefaults) {
  TempDir dir;
  std::string junk("\0\xFF[SETS\n=\n[]\n[SETS]]\nRepackAs\n==\n\x01\x02", 30);
  WriteText(dir / "s.ini", junk);
  IniFile ini(dir / "s.ini");
  // The RepackAs line has no "=", so it holds no value and the default comes back. The write below
  // must still produce a key that can be found amid the junk.
  EXPECT_EQ(ini.ReadInteger("SETS", "RepackAs", 3), 3);
  ini.WriteInteger("SETS", "RepackAs", 1);
  EXPECT_EQ(ini.ReadInteger("SETS", "RepackAs", 3), 1);
}

}  // namespace
}  // namespace kelvra
