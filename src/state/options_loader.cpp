/*
 * Turns the settings file into the values a run starts with. Stored choices are indexes into the
 * tables below, clamped when read, with -1 standing for no choice; the same tables give the index
 * back for storing. Folders that cannot be opened and job counts out of range are replaced by
 * usable defaults instead of raising an error.
 */
#include "state/options_loader.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "state/settings_keys.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {

namespace {

// In the order of their stored indexes.
constexpr RepackChoice kRepackChoices[] = {RepackChoice::SevenZip, RepackChoice::Zip, RepackChoice::Nds,
                                           RepackChoice::DontRepack};
constexpr NameSeparator kNameSeparators[] = {NameSeparator::Space, NameSeparator::FullStop, NameSeparator::Underscore};
// A choice added to a table needs the last index in the settings keys raised as well, or the build
// stops here. The order of the entries must stay, since settings files hold their positions.
static_assert(std::size(kRepackChoices) == settings::kLastRepackAs + 1);
static_assert(std::size(kNameSeparators) == settings::kLastSeparator + 1);

template <typename Choice, std::size_t N>
Choice ChoiceAt(const Choice (&choices)[N], int index) {
  // For the three separators the last index is 2: a stored 7 becomes 2 and gives Underscore, while
  // -5 becomes -1 and gives None.
  index = ClampChoice(index, static_cast<int>(N) - 1);
  return index < 0 ? Choice::None : choices[index];
}

template <typename Choice, std::size_t N>
int IndexIn(const Choice (&choices)[N], Choice choice) {
  // The reverse of ChoiceAt: a choice that is not in the table, such as NameSeparator::None, gives
  // -1, which reads back as None.
  const auto* found = std::find(std::begin(choices), std::end(choices), choice);
  return found == std::end(choices) ? -1 : static_cast<int>(found - std::begin(choices));
}

}  // namespace

int ClampChoice(int index, int last) {
  if (index < -1) {
    return -1;
  }
  return index > last ? last : index;
}

RepackChoice RepackChoiceAt(int index) {
  return ChoiceAt(kRepackChoices, index);
}

NameSeparator NameSeparatorAt(int index) {
  return ChoiceAt(kNameSeparators, index);
}

int ChoiceIndexOf(RepackChoice choice) {
  return IndexIn(kRepackChoices, choice);
}

int ChoiceIndexOf(NameSeparator separator) {
  return IndexIn(kNameSeparators, separator);
}

RunOptions LoadRunOptions(const IniFile& ini, const std::string& sourceFolder) {
  using namespace ::kelvra::settings;
  RunOptions o;
  o.ShowLogAfter = ini.ReadBool(kSets, kStatusLog, false);
  o.PermanentTrim = ini.ReadBool(kTrim, kPermatrim, false);
  o.paddingCheck = ini.ReadBool(kOptions, kPaddingCheck, true);
  o.UseCustomOutput = ini.ReadBool(kPaths, kUseCustom, false);
  // With no stored path the source folder is taken, so the field is filled even while custom
  // output is off.
  o.CustomOutputPath = ini.ReadString(kPaths, kCustomOutput, sourceFolder);
  o.SeparateFolders = ini.ReadBool(kPaths, kIndividual, false);
  o.RepackAs = RepackChoiceAt(ini.ReadInteger(kSets, kRepackAs, kDefaultRepackAs));
  // Has to come after both values are read, because it overrides PermanentTrim in the options
  // only.
  if (o.UseCustomOutput) {
    o.PermanentTrim = false;  // the stored value stays for when the output path is switched off
  }
  o.IncludeReleaseNumber = ini.ReadBool(kRenamer, kReleaseNo, false);
  // The details of a name part are read only when the part itself is on; otherwise they keep the
  // initial values of RunOptions, whatever the file holds.
  if (o.IncludeReleaseNumber) {
    o.BracketReleaseNumber = ini.ReadBool(kRenamer, kBracketReleaseNo, false);
    o.DashReleaseNumber = ini.ReadBool(kRenamer, kDashReleaseNo, false);
  }
  o.IncludeCountryCode = ini.ReadBool(kRenamer, kCountryCode, false);
  if (o.IncludeCountryCode) {
    o.BracketCountryCode = ini.ReadBool(kRenamer, kBracketCountryCode, false);
    o.ThreeLetterCountryCode = ini.ReadBool(kRenamer, kDashCountryCode, false);
  }
  o.IncludeLanguageCount = ini.ReadBool(kRenamer, kLanguageCount, false);
  if (o.IncludeLanguageCount) {
    o.BracketLanguageCount = ini.ReadBool(kRenamer, kBracketLanguageCount, false);
  }
  o.Separator = NameSeparatorAt(ini.ReadInteger(kRenamer, kSeperator, kDefaultSeparator));
  return o;
}

std::string StartSourceFolder(const IniFile& ini, const std::string& programFolder) {
  const std::string stored = ini.ReadString(settings::kPaths, settings::kStartPath, programFolder);
  // Only the stored folder is tested; the program folder is the last resort and is returned
  // without a test.
  return WithoutTrailingSeparator(FolderCanBeOpened(stored) ? stored : programFolder);
}

// The flag tells the caller whether the custom path was taken; false means the output falls back
// to the source folder, passed on as given.
OutputFolderChoice ChooseStartOutputFolder(const std::string& customOutputPath, const std::string& sourceFolder) {
  if (FolderCanBeOpened(customOutputPath)) {
    return {WithoutTrailingSeparator(customOutputPath), true};
  }
  return {sourceFolder, false};
}

std::size_t DefaultJobs() {
  // hardware_concurrency may return 0 when the number is unknown, and a run needs at least one
  // job.
  return std::max(1U, std::thread::hardware_concurrency());
}

std::size_t LoadJobs(const IniFile& settings) {
  const int stored = settings.ReadInteger(settings::kOptions, settings::kJobs, 0);
  // A number out of range is not clamped but dropped: 0, -2 and kMostJobs + 1 all give the
  // default, as does a missing key, which reads as 0.
  return stored >= 1 && stored <= kMostJobs ? static_cast<std::size_t>(stored) : DefaultJobs();
}

}  // namespace kelvra
