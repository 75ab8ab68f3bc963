/*
 * Caches the loaded DAT in the state, keyed by the path it came from.
 */
#include "state/chosen_dat.h"

namespace kelvra {

const DatFile* ChosenDat(AppState& state) {
  if (state.datPath.empty()) {
    return nullptr;
  }
  if (!state.dat || state.datLoadedFrom != state.datPath) {
    state.dat = std::make_shared<const DatFile>(DatFile::Load(state.datPath));
    // Recorded only after the load succeeded, so a failed one is tried again on the next call.
    state.datLoadedFrom = state.datPath;
  }
  return state.dat.get();
}

}  // namespace kelvra
