/*
 * Checks how a ROM's new file name is put together from a release database entry and the naming
 * options. Releases supplies the entries, Options turns a set of bits into RunOptions, and
 * GetNewName combines both for a key. The expected names also fix the order of the steps:
 * separators are applied before forbidden characters are cleaned, and a key stands in for an empty
 * name before cleaning too. LanguageCount and CleanFileName are tested on their own as well, so a
 * wrong name can be traced to its part.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "state/name_builder.h"
#include "support/option_printers.h"

namespace kelvra {
namespace {

using enum NameSeparator;

// Parsed once and shared by all the tests, which only read it. Fields are left out on purpose: D
// has no release number, C no languages, NOCOUNTRY no country and TRAIL no name. Filling one in
// would change what the rows for that key test.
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

// One bit per naming option, so a row can state any combination in one value. A new option needs
// its own bit, a line in Options and a wider kAll.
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

// Bits are copied over without any dependency between them, so a row can set a bracket or dash
// option while the option it belongs to is off.
RunOptions Options(unsigned flags, NameSeparator separator) {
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
  NameSeparator separator;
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

// With all options and Space, A's number 123 is padded to 0123, its country stays EUR and its
// three languages give M3. Without the three-letter option only the first letter is used, so EUR
// becomes E. B has a single language and gets no count, even with brackets on. C shows the order
// of the steps: with FullStop the blanks around "&" become stops first, and the " and " put in by
// cleaning keeps its own blanks.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GetNewNameCases,
    ::testing::Values(
        NameCase{"A", kAll, Space, "(0123) - Star Harbour Racing (EUR) (M3).NDS"},
        NameCase{"A", kAll, FullStop, "(0123).-.Star.Harbour.Racing.(EUR).(M3).NDS"},
        NameCase{"A", kAll, Underscore, "(0123)_-_Star_Harbour_Racing_(EUR)_(M3).NDS"},
        NameCase{"A", kRelease | kDashRelease | kCountry | kLanguages, Space, "0123 - Star Harbour Racing E M3.NDS"},
        NameCase{"A", kRelease, Space, "0123Star Harbour Racing.NDS"},
        NameCase{"A", kRelease | kBracketRelease, Space, "(0123)Star Harbour Racing.NDS"},
        NameCase{"B", kCountry | kBracketCountry | kLanguages | kBracketLanguages, Space, "Moon Garden- Tales (U).NDS"},
        NameCase{"B", kCountry | kThreeLetter, Space, "Moon Garden- Tales USA.NDS"},
        NameCase{"C", kRelease | kDashRelease, FullStop, "0045.-.Salt. and .Pepper.NDS"},
        NameCase{"C", 0, Space, "Salt  and  Pepper.NDS"}, NameCase{"D", 0, Space, "Robo Kart.NDS"},
        NameCase{"D", 0, Underscore, "Robo_Kart.NDS"}));

// The key stands in only while the name is still empty: a release number of 0000 or the blank
// before a country code is enough to keep it out. QUESTION has the name "?", which is not empty
// until cleaning removes it, so the result is just ".NDS". Brackets also differ: without its
// parent option the release bracket still adds "()", while the country and language brackets add
// nothing.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, GetNewNameCases,
    ::testing::Values(
        // Key not in the database: only what the options add by themselves.
        NameCase{"UNKNOWNKEY", 0, Space, "UNKNOWNKEY.NDS"},
        NameCase{"UNKNOWNKEY", kRelease | kDashRelease, Space, "0000 - .NDS"},
        NameCase{"UNKNOWNKEY", kRelease | kBracketRelease, Space, "(0000).NDS"},
        NameCase{"UNKNOWNKEY", kCountry, Space, " .NDS"},
        NameCase{"UNKNOWNKEY", kCountry | kBracketCountry, Space, " ().NDS"},
        NameCase{"UNKNOWNKEY", kLanguages | kBracketLanguages, Space, "UNKNOWNKEY.NDS"},
        // Release numbers: five digits stay, none gives 0000.
        NameCase{"FIVE", kRelease, Space, "12345Big.NDS"}, NameCase{"D", kRelease, Underscore, "0000Robo_Kart.NDS"},
        // Children forced on without their parent.
        NameCase{"D", kBracketRelease, Space, "()Robo Kart.NDS"},
        NameCase{"D", kBracketRelease | kDashRelease, Space, "() - Robo Kart.NDS"},
        NameCase{"D", kBracketCountry | kThreeLetter | kBracketLanguages, Space, "Robo Kart.NDS"},
        // Language counts: commas plus one, whatever stands between them.
        NameCase{"FIVE", kLanguages, Space, "Big M3.NDS"}, NameCase{"TRAIL", kLanguages, None, " M2.NDS"},
        NameCase{"C", kLanguages, Space, "Salt  and  Pepper.NDS"},
        // No separator leaves blanks and underscores.
        NameCase{"D", kCountry, None, "Robo_Kart .NDS"},
        NameCase{"A", kRelease | kDashRelease, None, "0123 - Star Harbour Racing.NDS"},
        NameCase{"D", 0, None, "Robo_Kart.NDS"},
        // Country codes are taken as stored.
        NameCase{"LOWER", kCountry | kThreeLetter, Space, "Game eur.NDS"},
        NameCase{"LOWER", kCountry, Space, "Game e.NDS"},
        NameCase{"LONG", kCountry | kThreeLetter | kBracketCountry, Space, "Game (EUROPE).NDS"},
        NameCase{"NOCOUNTRY", kCountry, Space, "Game .NDS"},
        NameCase{"NOCOUNTRY", kCountry | kBracketCountry, Space, "Game ().NDS"},
        // Cleaning; "*", "<", ">" and "|" pass, separators never do.
        NameCase{"DIRTY", 0, None, "a-bc and def-g-hi*j<k>l|m.NDS"}, NameCase{"QUESTION", 0, Space, ".NDS"},
        NameCase{"TRAVERSAL", 0, Space, "..-..-etc-passwd.NDS"}));

// The key is in no section and default options add nothing, so it becomes the name; its "/" and
// ":" turn into dashes and the "?" is dropped.
TEST(GetNewName, AKeyThatStandsInIsCleanedToo) {
  EXPECT_EQ(GetNewName(Releases(), RunOptions{}, "A/B:C?"), "A-B-C.NDS");
}

// Either kind of slash in a name would point into another folder. Each key is tried with each
// separator, since separators are also written into the name.
TEST(GetNewName, NeverYieldsASeparator) {
  for (const char* key : {"DIRTY", "TRAVERSAL", "../x\\y/", "UNKNOWNKEY"}) {
    for (const NameSeparator separator : {None, Space, FullStop, Underscore}) {
      const std::string name = GetNewName(Releases(), Options(kAll, separator), key);
      EXPECT_EQ(name.find('/'), std::string::npos) << name;
      EXPECT_EQ(name.find('\\'), std::string::npos) << name;
      EXPECT_TRUE(name.ends_with(".NDS")) << name;
    }
  }
}

// The count is returned as text. An entry without languages and an unknown key have no commas and
// so give "1", the same as a single language. FIVE's "a,," gives "3" because empty parts count.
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

// CleanFileName changes its argument in place, so the test works on a copy of the input.
TEST_P(CleanFileNameCases, ReplacesInOrder) {
  std::string text = GetParam().in;
  CleanFileName(text);
  EXPECT_EQ(text, GetParam().out);
}

// Characters are replaced one by one, not in runs: "::" becomes two dashes, and "&&" becomes " and
// " twice, leaving two blanks in the middle. An empty text stays empty.
INSTANTIATE_TEST_SUITE_P(All, CleanFileNameCases,
                         ::testing::Values(CleanCase{"a:b::c", "a-b--c"}, CleanCase{"$$x$", "x"},
                                           CleanCase{"R&D", "R and D"}, CleanCase{"say \"hi\"", "say hi"},
                                           CleanCase{"~a~", "a"}, CleanCase{"a\\b/c", "a-b-c"},
                                           CleanCase{"why??", "why"}, CleanCase{"*<>|", "*<>|"},
                                           CleanCase{"&&", " and  and "}, CleanCase{"", ""}));

}  // namespace
}  // namespace kelvra
