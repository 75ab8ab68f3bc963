#pragma once
// The options as start-up reads them from the settings file, with the rules between them.

#include <cstddef>
#include <string>

#include "state/ini_file.h"
#include "state/run_options.h"

namespace kelvra {

// A stored choice index brought into range: below -1 gives -1 (no choice), above `last`
// gives `last`.
int ClampChoice(int index, int last);

// The choices by their stored index (the order of the window's radio items), -1 for none.
// An index out of range is clamped first.
RepackChoice RepackChoiceAt(int index);
NameSeparator NameSeparatorAt(int index);
int ChoiceIndexOf(RepackChoice choice);
int ChoiceIndexOf(NameSeparator separator);

// Every field of RunOptions from the settings file: children are read only when their parent
// reads true (false otherwise); "Permatrim" gives way to "Use Custom"; the two choice
// indexes are clamped. `sourceFolder` is the default of "Custom Output". Reads only.
RunOptions LoadRunOptions(const IniFile& settings, const std::string& sourceFolder);

// The archives a run unpacks at once: the stored "Jobs" when it is 1 to kMostJobs, else the
// number of cores.
inline constexpr int kMostJobs = 64;
std::size_t LoadJobs(const IniFile& settings);
std::size_t DefaultJobs();

// The folder the source browser starts at: the stored "START PATH" when it can be opened,
// else the program's folder (without its trailing separator).
std::string StartSourceFolder(const IniFile& settings, const std::string& programFolder);

// Where the output browser starts: the stored output folder when it can be opened, else the
// source folder (`opened` false: the window shows "Error (DM)" and the log an error line).
struct OutputFolderChoice {
  std::string folder;
  bool opened = false;
};
OutputFolderChoice ChooseStartOutputFolder(const std::string& customOutputPath, const std::string& sourceFolder);

}  // namespace kelvra
