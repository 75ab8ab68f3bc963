/*
 * Pins the rules for reading, looking up and writing back the release database, an INI-like text
 * of sections and lines. Parse turns text into a ReleaseDatabase that belongs to no file, while
 * LoadReleaseDatabase reads one from a path that WriteBackReleaseDatabase later writes to. Lookups
 * go by section name first and then by key, ignoring case, and give an empty string when either is
 * absent. The tests that touch files work in a TempDir of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

#include "state/release_database.h"
#include "support/file_size_limit.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

ReleaseDatabase Parse(std::string_view text) {
  return ReleaseDatabase::Parse(text);
}

TEST(ReleaseDatabase, ReadsTheFourValuesOfARelease) {
  const auto db = Parse(
      "[KEY1]\r\nRelease No=0123\r\nName=Star Harbour Racing\r\nCountry=EUR\r\n"
      "Languages=English,French,German\r\n");
  EXPECT_TRUE(db.HasRelease("KEY1"));
  EXPECT_EQ(db.ReadReleaseValue("KEY1", "Release No"), "0123");
  EXPECT_EQ(db.ReadReleaseValue("KEY1", "Name"), "Star Harbour Racing");
  EXPECT_EQ(db.ReadReleaseValue("KEY1", "Country"), "EUR");
  EXPECT_EQ(db.ReadReleaseValue("KEY1", "Languages"), "English,French,German");
  EXPECT_EQ(db.ReadReleaseValue("KEY1", "Missing"), "");
  EXPECT_EQ(db.ReadReleaseValue("KEY2", "Name"), "");
  EXPECT_FALSE(db.HasRelease("KEY2"));
}

TEST(ReleaseDatabase, NamesAndKeysIgnoreCaseAndBlanksAroundTheEqualsSign) {
  const auto db = Parse("[GameKey]\n  release no = 42  \n");
  EXPECT_TRUE(db.HasRelease("GAMEKEY"));
  EXPECT_TRUE(db.HasRelease("gamekey"));
  EXPECT_EQ(db.ReadReleaseValue("GAMEKEY", "Release No"), "42");
  EXPECT_EQ(db.ReadReleaseValue("gamekey", "RELEASE NO"), "42");
}

struct LineEndCase {
  const char* name;
  const char* text;
};

// GoogleTest calls this to print a parameter, so a failure shows the case name rather than the raw
// bytes of the struct.
void PrintTo(const LineEndCase& c, std::ostream* os) {
  *os << c.name;
}

class ReleaseDatabaseLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ReleaseDatabaseLineEnds, EveryLineEndSeparatesLines) {
  const auto db = Parse(GetParam().text);
  EXPECT_EQ(db.ReadReleaseValue("A", "Name"), "One");
  EXPECT_EQ(db.ReadReleaseValue("A", "Country"), "USA");
  EXPECT_EQ(db.ReadReleaseValue("B", "Name"), "Two");
  EXPECT_EQ(db.SectionCount(), 2U);
}

// The Mixed text has empty lines between its sections, made of bare LF and CR; they must add no
// section, so the count stays 2. Lf and Mixed also stop without a line end, so the last line must
// be read all the same.
INSTANTIATE_TEST_SUITE_P(All, ReleaseDatabaseLineEnds,
                         ::testing::Values(LineEndCase{"CrLf", "[A]\r\nName=One\r\nCountry=USA\r\n[B]\r\nName=Two\r\n"},
                                           LineEndCase{"Lf", "[A]\nName=One\nCountry=USA\n[B]\nName=Two"},
                                           LineEndCase{"Cr", "[A]\rName=One\rCountry=USA\r[B]\rName=Two\r"},
                                           LineEndCase{"Mixed", "[A]\r\nName=One\rCountry=USA\n\n\r\r[B]\nName=Two"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ReleaseDatabase, ASectionExistsOnlyWhenItHoldsALine) {
  const auto db = Parse("[EMPTY]\n[PLAIN]\nno equals sign here\n[LAST]\n");
  EXPECT_FALSE(db.HasRelease("EMPTY"));
  // One line without an equals sign is enough to make the section a release, though it holds no
  // value to read.
  EXPECT_TRUE(db.HasRelease("PLAIN"));
  EXPECT_FALSE(db.HasRelease("LAST"));
  for (const char* key : {"Release No", "Name", "Country", "Languages"}) {
    EXPECT_EQ(db.ReadReleaseValue("PLAIN", key), "") << key;
  }
  // A plain line is never read as a value, not even under its own text.
  EXPECT_EQ(db.ReadReleaseValue("PLAIN", "no equals sign here"), "");
}

TEST(ReleaseDatabase, TheLastOfRepeatedSectionsAndKeysWins) {
  const auto db = Parse(
      "[DUP]\nName=First\nCountry=USA\n"
      "[OTHER]\nName=Other\n"
      "[dup]\nName=Second\nName=Third\n");
  EXPECT_EQ(db.ReadReleaseValue("DUP", "Name"), "Third");
  EXPECT_EQ(db.ReadReleaseValue("DUP", "Country"), "") << "the second section lacks it";
  EXPECT_EQ(db.ReadReleaseValue("OTHER", "Name"), "Other");
  EXPECT_EQ(db.SectionCount(), 3U) << "repeated sections stay separate";
}

TEST(ReleaseDatabase, LargeSectionsFindTheLastEntryToo) {
  std::string text = "[SMALL]\nName=s\n[BIG]\n";
  // Forty rounds of two lines plus the two Name lines give this section 82 entries, keys and plain
  // lines mixed, so a lookup must find the last match among many.
  for (int i = 0; i < 40; ++i) {
    text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\nplain " + std::to_string(i) + "\n";
  }
  text += "name=first\nNAME = last\n[Other]\nName=o\n[big]\n";
  for (int i = 0; i < 20; ++i) {
    text += "K" + std::to_string(i) + "=w\n";
  }
  text += "Name=second big\n";
  const auto db = Parse(text);
  EXPECT_EQ(db.ReadReleaseValue("big", "name"), "second big");
  EXPECT_EQ(db.ReadReleaseValue("BIG", "Key3"), "") << "only the last section of a name counts";
  EXPECT_EQ(db.ReadReleaseValue("BIG", "k19"), "w");
  EXPECT_EQ(db.ReadReleaseValue("BIG", "plain 3"), "");
  EXPECT_EQ(db.ReadReleaseValue("Other", "Name"), "o");
  EXPECT_EQ(db.ReadReleaseValue("SMALL", "Name"), "s");

  // Cutting the text before [Other] also drops the later [big], so the first one is now the last
  // of its name and its own entries can be read; there "NAME = last" beats "name=first".
  const auto first = Parse(text.substr(0, text.find("[Other]")));
  EXPECT_EQ(first.ReadReleaseValue("BIG", "Name"), "last");
  EXPECT_EQ(first.ReadReleaseValue("BIG", "KEY39"), "v39");
  EXPECT_EQ(first.ReadReleaseValue("BIG", "Key40"), "");
}

TEST(ReleaseDatabase, ACopyOrAMoveKeepsItsLookups) {
  auto db = Parse("[A]\nName=One\n");
  // The copy is made before the move, and db is not read afterwards. Lookups in both objects must
  // work on their own data rather than point back into db.
  const ReleaseDatabase copy = db;
  const ReleaseDatabase moved = std::move(db);
  EXPECT_EQ(copy.ReadReleaseValue("a", "name"), "One");
  EXPECT_EQ(moved.ReadReleaseValue("a", "name"), "One");
  EXPECT_EQ(moved.Section(0).lines[0].Value(), "One");
}

TEST(ReleaseDatabase, AnEmptyLastSectionHidesAnEarlierOneOfTheSameName) {
  const auto db = Parse("[DUP]\nName=First\n[DUP]\n");
  EXPECT_FALSE(db.HasRelease("DUP"));
  EXPECT_EQ(db.ReadReleaseValue("DUP", "Name"), "");
}

TEST(ReleaseDatabase, LineRules) {
  // Only the first equals sign splits a line, so the value is Tom=Jerry. A leading # is part of
  // the key, a semicolon line gives no value, and a bracket that is never closed makes an ordinary
  // key line.
  const auto db = Parse(
      "Name=before any section\n"
      "[ Spaced Key ]\n"
      "Name=Tom=Jerry\n"
      "; Country=comment\n"
      "#Hash=entry\n"
      "[unclosed=yes\n"
      "\t  Country = EUR \t\n");
  EXPECT_TRUE(db.HasRelease("Spaced Key"));
  EXPECT_EQ(db.SectionCount(), 1U) << "the line before the first section is dropped";
  EXPECT_EQ(db.ReadReleaseValue("SPACED KEY", "Name"), "Tom=Jerry");
  EXPECT_EQ(db.ReadReleaseValue("Spaced Key", "Country"), "EUR");
  EXPECT_EQ(db.ReadReleaseValue("Spaced Key", "#Hash"), "entry");
  EXPECT_EQ(db.ReadReleaseValue("Spaced Key", "[unclosed"), "yes");
  EXPECT_EQ(db.ReadReleaseValue("Spaced Key", "; Country"), "");
}

TEST(ReleaseDatabase, ANulByteEndsTheText) {
  // The length must be given, as the constructor from a bare literal would stop at the NUL. The 26
  // bytes are 13 before it, the NUL itself and 12 after it, which leaves out the final line feed.
  const std::string text("[A]\nName=One\n\0[B]\nName=Two\n", 26);
  const auto db = Parse(text);
  EXPECT_TRUE(db.HasRelease("A"));
  EXPECT_FALSE(db.HasRelease("B"));
}

TEST(ReleaseDatabase, EightBitTextStaysAsItIs) {
  const auto db = Parse("[K\xE9Y]\nName=Caf\xE9 \xFF\n");
  EXPECT_EQ(db.ReadReleaseValue("K\xE9Y", "Name"), "Caf\xE9 \xFF");
}

TEST(ReleaseDatabase, LongLinesAndManySectionsLoad) {
  std::string text = "[BIG]\nName=" + std::string(1 << 20, 'x') + "\n";
  for (int i = 0; i < 100000; ++i) {
    text += "[S" + std::to_string(i) + "]\nName=N" + std::to_string(i) + "\n";
  }
  const auto db = Parse(text);
  EXPECT_EQ(db.ReadReleaseValue("BIG", "Name").size(), std::size_t{1} << 20);
  EXPECT_EQ(db.ReadReleaseValue("S99999", "Name"), "N99999");
  EXPECT_EQ(db.ReadReleaseValue("s0", "name"), "N0");
}

TEST(LoadReleaseDatabase, AMissingFileGivesAnEmptyDatabase) {
  TempDir dir;
  const auto db = LoadReleaseDatabase(dir / "NDSRELS.INI");
  EXPECT_TRUE(db.Empty());
  EXPECT_FALSE(db.HasRelease("A"));
}

TEST(LoadReleaseDatabase, AFileThatCannotBeReadIsAnError) {
  TempDir dir;
  // A folder under the file's name exists but cannot be read as a file; that is an error, unlike a
  // missing file, which counts as an empty database.
  dir.Folder("NDSRELS.INI");
  EXPECT_THROW(LoadReleaseDatabase(dir / "NDSRELS.INI"), IoError);
}

TEST(WriteBackReleaseDatabase, WritesTheNormalForm) {
  TempDir dir;
  const std::string path = dir / "NDSRELS.INI";
  // The comment and the orphan line stand before any section and are dropped. Blanks around names
  // and values go, the plain line stays, both [A] sections and the empty one are kept in order,
  // and each section is closed by one empty line.
  WriteText(path, "; comment\nName=orphan\n\n[A]\n  Name = One \n\nplain line\n[EMPTY]\n[A]\nCountry=USA\r\n#x = y\n");
  const auto db = LoadReleaseDatabase(path);
  WriteBackReleaseDatabase(db);
  EXPECT_EQ(ReadText(path),
            "[A]\r\nName=One\r\nplain line\r\n\r\n"
            "[EMPTY]\r\n\r\n"
            "[A]\r\nCountry=USA\r\n#x=y\r\n\r\n");
  // The normal form reads back to the same database.
  const auto again = LoadReleaseDatabase(path);
  EXPECT_EQ(ReleaseDatabaseText(again), ReleaseDatabaseText(db));
  EXPECT_EQ(again.ReadReleaseValue("A", "Country"), "USA");
}

TEST(WriteBackReleaseDatabase, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "NDSRELS.INI";
  const std::string old = "[A]\nName=" + std::string(2000, 'x') + "\n[B]\nName=" + std::string(2000, 'y') + "\n";
  WriteText(path, old);
  const auto db = LoadReleaseDatabase(path);
  {
    // The text is about 4,000 bytes, so the write runs into the 1,024-byte limit part way. The
    // limit covers this block only, after the old file was written and before it is read back.
    test::ScopedFileSizeLimit limit(1024);
    EXPECT_THROW(WriteBackReleaseDatabase(db), IoError);
  }
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriteBackReleaseDatabase, ADatabaseFromNoFileIsNotWritten) {
  EXPECT_THROW(WriteBackReleaseDatabase(ReleaseDatabase::Parse("[A]\nName=x\n")), IoError);
}

}  // namespace
}  // namespace kelvra
