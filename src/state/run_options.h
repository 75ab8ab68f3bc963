#pragma once

#include <string>

namespace kelvra {

// The options the runs read, entry by entry, at the moment they need them.
struct RunOptions {
  bool PermanentTrim = false;
  bool UseCustomOutput = false;
  std::string CustomOutputPath;
  bool SeparateFolders = false;
  int RepackAs = 3;  // 0 ".7z archive", 1 ".Zip archive", 2 ".NDS file", 3 "Don't repack", -1 none
  bool IncludeReleaseNumber = false;
  bool BracketReleaseNumber = false;
  bool DashReleaseNumber = false;
  bool IncludeCountryCode = false;
  bool BracketCountryCode = false;
  bool ThreeLetterCountryCode = false;
  bool IncludeLanguageCount = false;
  bool BracketLanguageCount = false;
  int Separator = 0;  // 0 space, 1 full stop, 2 underscore, -1 none
  bool ShowLogAfter = false;
};

}  // namespace kelvra
