/*
 * Loads the release database into the application state and keeps the loaded and renaming flags in
 * step with it.
 */
#include "state/release_database_startup.h"

#include "util/disk_files.h"

namespace kelvra {

bool LoadProgramReleaseDatabase(AppState& state) {
  const std::string path = state.ReleaseDatabaseFilePath();
  if (!DiskFileExists(path)) {
    state.ReleaseDatabase = ReleaseDatabase();
    state.ReleaseDatabaseLoaded = false;
    state.RenamingCommandsEnabled = false;
    return false;
  }
  // When the file cannot be read this raises before either flag is set, so the state keeps what it
  // held.
  state.ReleaseDatabase = LoadReleaseDatabase(path);
  state.ReleaseDatabaseLoaded = true;
  state.RenamingCommandsEnabled = true;
  return true;
}

bool StartUpReleaseDatabase(AppState& state) {
  if (!LoadProgramReleaseDatabase(state)) {
    return false;
  }
  state.StatusLog.AppendLogLine("Found release database, renamer enabled");
  return true;
}

}  // namespace kelvra
