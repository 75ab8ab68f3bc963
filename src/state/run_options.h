#pragma once

#include <string>

namespace kelvra {

// What a rename run makes of each ROM ("Repack as"). None: no choice made, as a settings
// file or an emptied radio group may leave it.
enum class RepackChoice { None, SevenZip, Zip, Nds, DontRepack };

// What stands between the words of a new name ("Seperator"). None keeps the name as built.
enum class NameSeparator { None, Space, FullStop, Underscore };

// The options the runs read, entry by entry, at the moment they need them.
struct RunOptions {
  bool PermanentTrim = false;
  // Refuse a cut whose tail holds anything but one fill value.
  bool paddingCheck = true;
  bool UseCustomOutput = false;
  std::string CustomOutputPath;
  bool SeparateFolders = false;
  RepackChoice RepackAs = RepackChoice::DontRepack;
  bool IncludeReleaseNumber = false;
  bool BracketReleaseNumber = false;
  bool DashReleaseNumber = false;
  bool IncludeCountryCode = false;
  bool BracketCountryCode = false;
  bool ThreeLetterCountryCode = false;
  bool IncludeLanguageCount = false;
  bool BracketLanguageCount = false;
  NameSeparator Separator = NameSeparator::Space;
  bool ShowLogAfter = false;
};

}  // namespace kelvra
