#include "state/app_state.h"

#include "state/settings_keys.h"
#include "util/path_names.h"

namespace kelvra {

void AppState::SetProgramFolder(const std::string& folder) {
  SetProgramFolders(folder, FoldersFor(folder, false, [](const char*) { return nullptr; }));
}

void AppState::SetProgramFolders(const std::string& folder, const ProgramFolders& folders) {
  ProgramFolder = WithTrailingSeparator(folder);
  ConfigFolder = folders.config;
  CacheFolder = folders.cache;
  DataFolder = folders.data;
  InstalledCopy = folders.installed;
  TempFolder = CacheFolder + "TEMP";
}

std::string AppState::SettingsFilePath() const {
  return ConfigFolder + settings::kFileName;
}

std::string AppState::ReleaseDatabaseFilePath() const {
  return ConfigFolder + kReleaseDatabaseFileName;
}

}  // namespace kelvra
