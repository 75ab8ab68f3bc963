#include "state/options_loader.h"

#include "state/settings_keys.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {

int ClampChoice(int index, int last) {
  if (index < -1) {
    return -1;
  }
  return index > last ? last : index;
}

RunOptions LoadRunOptions(const IniFile& ini, const std::string& sourceFolder) {
  using namespace ::kelvra::settings;
  RunOptions o;
  o.ShowLogAfter = ini.ReadBool(kSets, kStatusLog, false);
  o.PermanentTrim = ini.ReadBool(kTrim, kPermatrim, false);
  o.UseCustomOutput = ini.ReadBool(kPaths, kUseCustom, false);
  o.CustomOutputPath = ini.ReadString(kPaths, kCustomOutput, sourceFolder);
  o.SeparateFolders = ini.ReadBool(kPaths, kIndividual, false);
  o.RepackAs = ClampChoice(ini.ReadInteger(kSets, kRepackAs, kDefaultRepackAs), kLastRepackAs);
  if (o.UseCustomOutput) {
    o.PermanentTrim = false;  // the stored value stays for when the output path is switched off
  }
  o.IncludeReleaseNumber = ini.ReadBool(kRenamer, kReleaseNo, false);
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
  o.Separator = ClampChoice(ini.ReadInteger(kRenamer, kSeperator, kDefaultSeparator), kLastSeparator);
  return o;
}

std::string StartSourceFolder(const IniFile& ini, const std::string& programFolder) {
  const std::string stored = ini.ReadString(settings::kPaths, settings::kStartPath, programFolder);
  return WithoutTrailingSeparator(FolderCanBeOpened(stored) ? stored : programFolder);
}

OutputFolderChoice ChooseStartOutputFolder(const std::string& customOutputPath, const std::string& sourceFolder) {
  if (FolderCanBeOpened(customOutputPath)) {
    return {WithoutTrailingSeparator(customOutputPath), true};
  }
  return {sourceFolder, false};
}

}  // namespace kelvra
