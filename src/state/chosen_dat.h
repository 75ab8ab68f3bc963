#pragma once

#include "dat/dat_file.h"
#include "state/app_state.h"

namespace kelvra {

// The DAT at state.datPath, loaded once per path; null when no DAT is chosen. Raises
// DatError for a DAT that cannot be read, before the run has changed anything.
const DatFile* ChosenDat(AppState& state);

}  // namespace kelvra
