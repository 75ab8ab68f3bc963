/*
 * Checks how settings text becomes a RunOptions value and how stored numbers become choices. The
 * LoadRunOptions tests point an IniFile at KELVRA2.INI in a fresh TempDir, most after writing text
 * there, and compare the returned fields; the second argument is the folder that serves as output
 * path when none is stored. Other tests call the clamping and index helpers directly. The last two
 * cover the start folders, which depend on what exists on disk as well as on the stored path.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "state/options_loader.h"
#include "support/option_printers.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::TempDir;
using test::WriteText;

TEST(LoadRunOptions, DefaultsWithoutASettingsFile) {
  TempDir dir;
  const IniFile ini(dir / "KELVRA2.INI");
  const RunOptions o = LoadRunOptions(ini, "/source");
  EXPECT_FALSE(o.ShowLogAfter);
  EXPECT_FALSE(o.PermanentTrim);
  EXPECT_FALSE(o.UseCustomOutput);
  EXPECT_EQ(o.CustomOutputPath, "/source");
  EXPECT_FALSE(o.SeparateFolders);
  EXPECT_EQ(o.RepackAs, RepackChoice::DontRepack);
  EXPECT_FALSE(o.IncludeReleaseNumber || o.BracketReleaseNumber || o.DashReleaseNumber);
  EXPECT_FALSE(o.IncludeCountryCode || o.BracketCountryCode || o.ThreeLetterCountryCode);
  EXPECT_FALSE(o.IncludeLanguageCount || o.BracketLanguageCount);
  EXPECT_EQ(o.Separator, NameSeparator::Space);
  // Reading the options must not create the settings file as a side effect.
  EXPECT_FALSE(test::Exists(dir / "KELVRA2.INI"));
}

TEST(LoadRunOptions, ThePaddingCheckIsOnUnlessStoredOff) {
  TempDir dir;
  // An absent key and a stored 1 both give true, so just the stored 0 turns the check off. The
  // switches in the test above default the other way.
  for (const auto& [text, expected] : {std::pair{"", true}, std::pair{"[OPTIONS]\nPadding Check=0\n", false},
                                       std::pair{"[OPTIONS]\nPadding Check=1\n", true}}) {
    WriteText(dir / "KELVRA2.INI", text);
    EXPECT_EQ(LoadRunOptions(IniFile(dir / "KELVRA2.INI"), "/source").paddingCheck, expected) << text;
  }
}

TEST(LoadRunOptions, ReadsEveryKey) {
  TempDir dir;
  // Use Custom has to be 0 here, because a 1 would force PermanentTrim off whatever Permatrim
  // holds. The custom path is loaded even so. Dash Country Code fills ThreeLetterCountryCode, and
  // the key spelling Seperator is the one the loader looks up.
  WriteText(dir / "KELVRA2.INI",
            "[SETS]\nStatusLog=1\nRepackAs=1\n[PATHS]\nUse Custom=0\nCustom Output=/out\nIndividual=1\n"
            "[TRIM]\nPermatrim=1\n[RENAMER]\nRelease No=1\nBracket Release No=1\nDash Release No=1\n"
            "Country Code=1\nBracket Country Code=1\nDash Country Code=1\nLanguage Count=1\n"
            "Bracket Language Count=1\nSeperator=2\n");
  const RunOptions o = LoadRunOptions(IniFile(dir / "KELVRA2.INI"), "/source");
  EXPECT_TRUE(o.ShowLogAfter);
  EXPECT_EQ(o.RepackAs, RepackChoice::Zip);
  EXPECT_FALSE(o.UseCustomOutput);
  EXPECT_EQ(o.CustomOutputPath, "/out");
  EXPECT_TRUE(o.SeparateFolders);
  EXPECT_TRUE(o.PermanentTrim);
  EXPECT_TRUE(o.IncludeReleaseNumber && o.BracketReleaseNumber && o.DashReleaseNumber);
  EXPECT_TRUE(o.IncludeCountryCode && o.BracketCountryCode && o.ThreeLetterCountryCode);
  EXPECT_TRUE(o.IncludeLanguageCount && o.BracketLanguageCount);
  EXPECT_EQ(o.Separator, NameSeparator::Underscore);
}

TEST(LoadRunOptions, ChildrenAreReadOnlyUnderATrueParent) {
  TempDir dir;
  // Three kinds of parent value: 0 is false, yes is not a number and falls back to the default
  // false, and 2 is non-zero and so true. The stored 1 of each child counts only under the last.
  WriteText(dir / "KELVRA2.INI",
            "[RENAMER]\nRelease No=0\nBracket Release No=1\nDash Release No=1\nCountry Code=yes\n"
            "Bracket Country Code=1\nDash Country Code=1\nLanguage Count=2\nBracket Language Count=1\n");
  const RunOptions o = LoadRunOptions(IniFile(dir / "KELVRA2.INI"), "/s");
  EXPECT_FALSE(o.BracketReleaseNumber);
  EXPECT_FALSE(o.DashReleaseNumber);
  EXPECT_FALSE(o.IncludeCountryCode) << "yes reads as the default";
  EXPECT_FALSE(o.BracketCountryCode);
  EXPECT_FALSE(o.ThreeLetterCountryCode);
  EXPECT_TRUE(o.IncludeLanguageCount) << "2 reads as true";
  EXPECT_TRUE(o.BracketLanguageCount);
}

TEST(LoadRunOptions, UseCustomForcesPermanentTrimOff) {
  TempDir dir;
  WriteText(dir / "KELVRA2.INI", "[PATHS]\nUse Custom=1\n[TRIM]\nPermatrim=1\n");
  const RunOptions o = LoadRunOptions(IniFile(dir / "KELVRA2.INI"), "/s");
  EXPECT_TRUE(o.UseCustomOutput);
  EXPECT_FALSE(o.PermanentTrim);
}

// One stored text with the result expected from each of two keys, whose ranges differ: RepackAs
// runs from -1 to 3 and Seperator from -1 to 2.
struct ChoiceCase {
  const char* stored;
  RepackChoice repackAs;
  NameSeparator separator;
};

// GoogleTest finds this overload through the namespace of ChoiceCase, so the two must stay
// together. Failures then show the quoted text instead of raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << '"' << c.stored << '"';
}

class StoredChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StoredChoices, AreBroughtIntoRange) {
  TempDir dir;
  WriteText(dir / "KELVRA2.INI", std::string("[SETS]\nRepackAs=") + GetParam().stored +
                                     "\n[RENAMER]\nSeperator=" + GetParam().stored + "\n");
  const RunOptions o = LoadRunOptions(IniFile(dir / "KELVRA2.INI"), "/s");
  EXPECT_EQ(o.RepackAs, GetParam().repackAs);
  EXPECT_EQ(o.Separator, GetParam().separator);
}

// Out-of-range numbers go to the nearest end: 9 becomes 3 and 2, -5 becomes -1 for both. 0x1 and
// $2 are read as hexadecimal 1 and 2. Text that is no number, or nothing at all, gives the
// defaults, index 3 for repacking and 0 for the separator.
INSTANTIATE_TEST_SUITE_P(All, StoredChoices,
                         ::testing::Values(ChoiceCase{"9", RepackChoice::DontRepack, NameSeparator::Underscore},
                                           ChoiceCase{"-5", RepackChoice::None, NameSeparator::None},
                                           ChoiceCase{"-1", RepackChoice::None, NameSeparator::None},
                                           ChoiceCase{"0", RepackChoice::SevenZip, NameSeparator::Space},
                                           ChoiceCase{"0x1", RepackChoice::Zip, NameSeparator::FullStop},
                                           ChoiceCase{"abc", RepackChoice::DontRepack, NameSeparator::Space},
                                           ChoiceCase{"$2", RepackChoice::Nds, NameSeparator::Underscore},
                                           ChoiceCase{"3", RepackChoice::DontRepack, NameSeparator::Underscore},
                                           ChoiceCase{"", RepackChoice::DontRepack, NameSeparator::Space}));

TEST(ChoiceIndexes, GoBothWaysAndClampOnTheWayIn) {
  // Index -1 stands for None, so the round trip starts below zero. The upper ends differ, 3 here
  // and 2 for separators.
  for (int index = -1; index <= 3; ++index) {
    EXPECT_EQ(ChoiceIndexOf(RepackChoiceAt(index)), index);
  }
  for (int index = -1; index <= 2; ++index) {
    EXPECT_EQ(ChoiceIndexOf(NameSeparatorAt(index)), index);
  }
  EXPECT_EQ(RepackChoiceAt(4), RepackChoice::DontRepack);
  EXPECT_EQ(RepackChoiceAt(-2), RepackChoice::None);
  EXPECT_EQ(NameSeparatorAt(3), NameSeparator::Underscore);
  EXPECT_EQ(NameSeparatorAt(-9), NameSeparator::None);
}

TEST(ClampChoice, KeepsTheRange) {
  // The second argument is the highest index allowed, itself included; the lower end is fixed at
  // -1. So -2 rises to -1 and 4 drops to 3.
  EXPECT_EQ(ClampChoice(-2, 3), -1);
  EXPECT_EQ(ClampChoice(-1, 3), -1);
  EXPECT_EQ(ClampChoice(0, 3), 0);
  EXPECT_EQ(ClampChoice(4, 3), 3);
}

TEST(StartSourceFolder, FallsBackToTheProgramFolder) {
  TempDir dir;
  // The program folder is passed with a trailing slash, yet the fallback is expected without it.
  const std::string program = dir.Folder("prog") + "/";
  const std::string games = dir.Folder("games");
  IniFile ini(dir / "prog/KELVRA2.INI");
  EXPECT_EQ(StartSourceFolder(ini, program), dir / "prog");
  ini.WriteString("PATHS", "START PATH", games);
  EXPECT_EQ(StartSourceFolder(ini, program), games);
  // This folder was not created, so the program folder is used for this start. The setting must
  // survive, as the last check shows.
  ini.WriteString("PATHS", "START PATH", dir / "gone");
  EXPECT_EQ(StartSourceFolder(ini, program), dir / "prog");
  EXPECT_EQ(ini.ReadString("PATHS", "START PATH", ""), dir / "gone") << "the stored path stays";
}

TEST(ChooseStartOutputFolder, UsesTheStoredFolderOnlyWhenItOpens) {
  TempDir dir;
  const std::string out = dir.Folder("out");
  // The src folder is not created either: the fallback is handed back as given, without a test
  // that it opens.
  const auto usable = ChooseStartOutputFolder(out, dir / "src");
  EXPECT_TRUE(usable.opened);
  EXPECT_EQ(usable.folder, out);
  const auto gone = ChooseStartOutputFolder(dir / "removed", dir / "src");
  EXPECT_FALSE(gone.opened);
  EXPECT_EQ(gone.folder, dir / "src");
  // An empty stored path counts as a folder that did not open.
  EXPECT_FALSE(ChooseStartOutputFolder("", dir / "src").opened);
}

}  // namespace
}  // namespace kelvra
