/*
 * Derives the program and temp folder paths together from one argument.
 */
#include "app/app_state.h"

#include "util/path_names.h"

namespace kelvra {

void AppState::SetProgramFolder(const std::string& folder) {
  ProgramFolder = WithTrailingSeparator(folder);
  TempFolder = ProgramFolder + "TEMP";
}

}  // namespace kelvra
