#pragma once

#include "state/app_state.h"

namespace kelvra {

// Loads configFolder + "NDSRELS.INI" into the state when DiskFileExists says it is there (so
// a read-only file counts as absent); otherwise the state holds no database. True when loaded.
// Raises IoError when the file is there but cannot be read.
bool LoadProgramReleaseDatabase(AppState& state);

// The start-up step: as LoadProgramReleaseDatabase, and logs
// "Found release database, renamer enabled" when the database was loaded.
bool StartUpReleaseDatabase(AppState& state);

}  // namespace kelvra
