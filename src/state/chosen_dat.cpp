#include "state/chosen_dat.h"

namespace kelvra {

const DatFile* ChosenDat(AppState& state) {
  if (state.DatPath.empty()) {
    return nullptr;
  }
  if (!state.Dat || state.DatLoadedFrom != state.DatPath) {
    state.Dat = std::make_shared<const DatFile>(DatFile::Load(state.DatPath));
    state.DatLoadedFrom = state.DatPath;
  }
  return state.Dat.get();
}

}  // namespace kelvra
