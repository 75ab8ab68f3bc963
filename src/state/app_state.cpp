/*
 * Derives the program's folders and file paths from the folder it sits in; the portable setter
 * hands its result to the general one, so both kinds of copy go through the same assignments.
 */
#include "state/app_state.h"

#include "state/settings_keys.h"
#include "util/path_names.h"

namespace kelvra {

void AppState::SetProgramFolder(const std::string& folder) {
  SetProgramFolders(folder, FoldersFor(folder, false, [](const char*) { return nullptr; }));
}

void AppState::SetProgramFolders(const std::string& folder, const ProgramFolders& folders) {
  ProgramFolder = WithTrailingSeparator(folder);
  configFolder = folders.config;
  cacheFolder = folders.cache;
  dataFolder = folders.data;
  installedCopy = folders.installed;
  // Built from cacheFolder, so it has to follow that assignment.
  TempFolder = cacheFolder + "TEMP";
}

std::string AppState::SettingsFilePath() const {
  return configFolder + settings::kFileName;
}

std::string AppState::ReleaseDatabaseFilePath() const {
  return configFolder + kReleaseDatabaseFileName;
}

}  // namespace kelvra
