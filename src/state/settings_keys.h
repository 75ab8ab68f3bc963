#pragma once
// The settings file "KELVRA2.INI": its sections, keys and the defaults of the window keys.
// The spellings "Seperator" and "Dash Country Code" (the three-letter code option) are the
// file's own and must stay as they are.

namespace kelvra::settings {

inline constexpr const char* kFileName = "KELVRA2.INI";

inline constexpr const char* kSets = "SETS";
inline constexpr const char* kPaths = "PATHS";
inline constexpr const char* kTrim = "TRIM";
inline constexpr const char* kRenamer = "RENAMER";
inline constexpr const char* kWindow = "WINDOW";
inline constexpr const char* kUpdate = "UPDATE";
inline constexpr const char* kOptions = "OPTIONS";
inline constexpr const char* kDat = "DAT";

// SETS
inline constexpr const char* kStatusLog = "StatusLog";
inline constexpr const char* kRepackAs = "RepackAs";
// PATHS
inline constexpr const char* kStartPath = "START PATH";
inline constexpr const char* kUseCustom = "Use Custom";
inline constexpr const char* kCustomOutput = "Custom Output";
inline constexpr const char* kIndividual = "Individual";
// TRIM
inline constexpr const char* kPermatrim = "Permatrim";
// RENAMER
inline constexpr const char* kReleaseNo = "Release No";
inline constexpr const char* kBracketReleaseNo = "Bracket Release No";
inline constexpr const char* kDashReleaseNo = "Dash Release No";
inline constexpr const char* kCountryCode = "Country Code";
inline constexpr const char* kBracketCountryCode = "Bracket Country Code";
inline constexpr const char* kDashCountryCode = "Dash Country Code";
inline constexpr const char* kLanguageCount = "Language Count";
inline constexpr const char* kBracketLanguageCount = "Bracket Language Count";
inline constexpr const char* kSeperator = "Seperator";
// OPTIONS
inline constexpr const char* kPaddingCheck = "Padding Check";
inline constexpr const char* kJobs = "Jobs";  // archives a run unpacks at once; 0 or absent: the cores
// DAT: the DAT file identify and untrim match against
inline constexpr const char* kDatPath = "Path";
// WINDOW
inline constexpr const char* kTop = "Top";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kMax = "Max";
// UPDATE: where the release database is downloaded from
inline constexpr const char* kServer = "Server";
inline constexpr const char* kErrorHost = "Error Host";

inline constexpr int kDefaultRepackAs = 3;  // "Don't repack"
inline constexpr int kLastRepackAs = 3;
inline constexpr int kDefaultSeparator = 0;  // "Space ( )"
inline constexpr int kLastSeparator = 2;

inline constexpr int kDefaultTop = 67;
inline constexpr int kDefaultLeft = 203;
inline constexpr int kDefaultHeight = 562;
inline constexpr int kDefaultWidth = 798;
inline constexpr int kMinimumWidth = 630;
inline constexpr int kMinimumHeight = 562;

}  // namespace kelvra::settings
