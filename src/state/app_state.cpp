#include "state/app_state.h"

#include "state/settings_keys.h"
#include "util/path_names.h"

namespace kelvra {

void AppState::SetProgramFolder(const std::string& folder) {
  ProgramFolder = WithTrailingSeparator(folder);
  TempFolder = ProgramFolder + "TEMP";
}

std::string AppState::SettingsFilePath() const {
  return ProgramFolder + settings::kFileName;
}

std::string AppState::ReleaseDatabaseFilePath() const {
  return ProgramFolder + kReleaseDatabaseFileName;
}

}  // namespace kelvra
