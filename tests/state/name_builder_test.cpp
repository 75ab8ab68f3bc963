#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "state/name_builder.h"

namespace kelvra {
namespace {

const ReleaseDatabase& Releases() {
  static const ReleaseDatabase db = ReleaseDatabase::Parse(
      "[A]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\nLanguages=English,French,German\n"
      "[B]\nRelease No=7\nName=Moon Garden: Tales\nCountry=USA\nLanguages=English\n"
      "[C]\nRelease No=45\nName=Salt & Pepper\nCountry=EUR\n"
      "[D]\nName=Robo_Kart\n"
      "[FIVE]\nRelease No=12345\nName=Big\nLanguages=a,,\n"
      "[LOWER]\nName=Game\nCountry=eur\n"
      "[LONG]\nName=Game\nCountry=EUROPE\n"
      "[NOCOUNTRY]\nName=Game\n"
      "[DIRTY]\nName=a:b$c&d\"e~f\\g/h?i*j<k>l|m\n"
      "[QUESTION]\nName=?\n"
      "[TRAVERSAL]\nName=../../etc/passwd\n"
      "[TRAIL]\nLanguages=en,\n");
  return db;
}

enum Flag : unsigned {
  kRelease = 1U << 0U,
  kBracketRelease = 1U << 1U,
  kDashRelease = 1U << 2U,
  kCountry = 1U << 3U,
  kBracketCountry = 1U << 4U,
  kThreeLetter = 1U << 5U,
  kLanguages = 1U << 6U,
  kBracketLanguages = 1U << 7U,
  kAll = 0xFFU,
};

RunOptions Options(unsigned flags, int separator) {
  RunOptions o;
  o.IncludeReleaseNumber = (flags & kRelease) != 0;
  o.BracketReleaseNumber = (flags & kBracketRelease) != 0;
  o.DashReleaseNumber = (flags & kDashRelease) != 0;
  o.IncludeCountryCode = (flags & kCountry) != 0;
  o.BracketCountryCode = (flags & kBracketCountry) != 0;
  o.ThreeLetterCountryCode = (flags & kThreeLetter) != 0;
  o.IncludeLanguageCount = (flags & kLanguages) != 0;
  o.BracketLanguageCount = (flags & kBracketLanguages) != 0;
  o.Separator = separator;
  return o;
}

struct NameCase {
  const char* key;
  unsigned flags;
  int separator;
  const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.key << " flags " << c.flags << " separator " << c.separator;
}

class GetNewNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(GetNewNameCases, BuildsTheName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(GetNewName(Releases(), Options(c.flags, c.separator), c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, GetNewNameCases,
                         ::testing::Values(NameCase{"A", kAll, 0, "(0123) - Star Harbour Racing (EUR) (M3).NDS"},
                                           NameCase{"A", kAll, 1, "(0123).-.Star.Harbour.Racing.(EUR).(M3).NDS"},
                                           NameCase{"A", kAll, 2, "(0123)_-_Star_Harbour_Racing_(EUR)_(M3).NDS"},
                                           NameCase{"A", kRelease | kDashRelease | kCountry | kLanguages, 0,
                                                    "0123 - Star Harbour Racing E M3.NDS"},
                                           NameCase{"A", kRelease, 0, "0123Star Harbour Racing.NDS"},
                                           NameCase{"A", kRelease | kBracketRelease, 0,
                                                    "(0123)Star Harbour Racing.NDS"},
                                           NameCase{"B", kCountry | kBracketCountry | kLanguages | kBracketLanguages, 0,
                                                    "Moon Garden- Tales (U).NDS"},
                                           NameCase{"B", kCountry | kThreeLetter, 0, "Moon Garden- Tales USA.NDS"},
                                           NameCase{"C", kRelease | kDashRelease, 1, "0045.-.Salt. and .Pepper.NDS"},
                                           NameCase{"C", 0, 0, "Salt  and  Pepper.NDS"},
                                           NameCase{"D", 0, 0, "Robo Kart.NDS"}, NameCase{"D", 0, 2, "Robo_Kart.NDS"}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, GetNewNameCases,
    ::testing::Values(
        // Key not in the database: only what the options add by themselves.
        NameCase{"UNKNOWNKEY", 0, 0, "UNKNOWNKEY.NDS"},
        NameCase{"UNKNOWNKEY", kRelease | kDashRelease, 0, "0000 - .NDS"},
        NameCase{"UNKNOWNKEY", kRelease | kBracketRelease, 0, "(0000).NDS"},
        NameCase{"UNKNOWNKEY", kCountry, 0, " .NDS"}, NameCase{"UNKNOWNKEY", kCountry | kBracketCountry, 0, " ().NDS"},
        NameCase{"UNKNOWNKEY", kLanguages | kBracketLanguages, 0, "UNKNOWNKEY.NDS"},
        // Release numbers: five digits stay, none gives 0000.
        NameCase{"FIVE", kRelease, 0, "12345Big.NDS"}, NameCase{"D", kRelease, 2, "0000Robo_Kart.NDS"},
        // Children forced on without their parent.
        NameCase{"D", kBracketRelease, 0, "()Robo Kart.NDS"},
        NameCase{"D", kBracketRelease | kDashRelease, 0, "() - Robo Kart.NDS"},
        NameCase{"D", kBracketCountry | kThreeLetter | kBracketLanguages, 0, "Robo Kart.NDS"},
        // Language counts: commas plus one, whatever stands between them.
        NameCase{"FIVE", kLanguages, 0, "Big M3.NDS"}, NameCase{"TRAIL", kLanguages, -1, " M2.NDS"},
        NameCase{"C", kLanguages, 0, "Salt  and  Pepper.NDS"},
        // Separator -1 leaves blanks and underscores.
        NameCase{"D", kCountry, -1, "Robo_Kart .NDS"},
        NameCase{"A", kRelease | kDashRelease, -1, "0123 - Star Harbour Racing.NDS"},
        NameCase{"D", 0, 7, "Robo_Kart.NDS"},
        // Country codes are taken as stored.
        NameCase{"LOWER", kCountry | kThreeLetter, 0, "Game eur.NDS"}, NameCase{"LOWER", kCountry, 0, "Game e.NDS"},
        NameCase{"LONG", kCountry | kThreeLetter | kBracketCountry, 0, "Game (EUROPE).NDS"},
        NameCase{"NOCOUNTRY", kCountry, 0, "Game .NDS"},
        NameCase{"NOCOUNTRY", kCountry | kBracketCountry, 0, "Game ().NDS"},
        // Cleaning; "*", "<", ">" and "|" pass, separators never do.
        NameCase{"DIRTY", 0, -1, "a-bc and def-g-hi*j<k>l|m.NDS"}, NameCase{"QUESTION", 0, 0, ".NDS"},
        NameCase{"TRAVERSAL", 0, 0, "..-..-etc-passwd.NDS"}));

TEST(GetNewName, AKeyThatStandsInIsCleanedToo) {
  EXPECT_EQ(GetNewName(Releases(), RunOptions{}, "A/B:C?"), "A-B-C.NDS");
}

TEST(GetNewName, NeverYieldsASeparator) {
  for (const char* key : {"DIRTY", "TRAVERSAL", "../x\\y/", "UNKNOWNKEY"}) {
    for (int separator = -1; separator <= 2; ++separator) {
      const std::string name = GetNewName(Releases(), Options(kAll, separator), key);
      EXPECT_EQ(name.find('/'), std::string::npos) << name;
      EXPECT_EQ(name.find('\\'), std::string::npos) << name;
      EXPECT_TRUE(name.ends_with(".NDS")) << name;
    }
  }
}

TEST(LanguageCount, CountsCommasPlusOne) {
  EXPECT_EQ(LanguageCount(Releases(), "A"), "3");
  EXPECT_EQ(LanguageCount(Releases(), "B"), "1");
  EXPECT_EQ(LanguageCount(Releases(), "C"), "1");
  EXPECT_EQ(LanguageCount(Releases(), "FIVE"), "3");
  EXPECT_EQ(LanguageCount(Releases(), "UNKNOWNKEY"), "1");
}

struct CleanCase {
  const char* in;
  const char* out;
};

void PrintTo(const CleanCase& c, std::ostream* os) {
  *os << '"' << c.in << '"';
}

class CleanFileNameCases : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanFileNameCases, ReplacesInOrder) {
  std::string text = GetParam().in;
  CleanFileName(text);
  EXPECT_EQ(text, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, CleanFileNameCases,
                         ::testing::Values(CleanCase{"a:b::c", "a-b--c"}, CleanCase{"$$x$", "x"},
                                           CleanCase{"R&D", "R and D"}, CleanCase{"say \"hi\"", "say hi"},
                                           CleanCase{"~a~", "a"}, CleanCase{"a\\b/c", "a-b-c"},
                                           CleanCase{"why??", "why"}, CleanCase{"*<>|", "*<>|"},
                                           CleanCase{"&&", " and  and "}, CleanCase{"", ""}));

}  // namespace
}  // namespace kelvra
