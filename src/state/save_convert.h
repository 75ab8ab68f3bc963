#pragma once
// Converting a save between the raw chip image flash carts and most emulators use and
// DeSmuME's ".dsv" (the raw bytes followed by its footer). A save whose size no DS chip has is
// reported and left as it is: a guess at its real size could cut the player's progress.

#include <functional>
#include <string>

#include "rom/rom_saves.h"
#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// The name the converted save of `path` takes beside it: "NAME.sav" for raw, "NAME.dsv" for
// DeSmuME ("NAME.nds.sav" becomes "NAME.dsv": DeSmuME names a save after the ROM's base name).
std::string ConvertedSaveName(const std::string& path, SaveFormat to);

// Writes the save at `path` in the format `to` beside it, through the one gate: never over a
// different file, the input untouched. One log line says what was done or why not; true when
// the converted save is there.
bool ConvertSave(const std::string& path, SaveFormat to, const std::function<void(const std::string&)>& log);

// The window's "Convert save": over the selected entries of the source list, a save file
// (.sav, .dsv) is converted itself and a plain ROM stands for each of its saves beside it (the
// list shows ROMs and archives only); a save inside an archive is left, with a line. The
// selection of each entry is cleared as it is taken up; the list is read afresh after.
void ConvertSelectedSaves(AppState& state, RunHost& host, SaveFormat to);

}  // namespace kelvra
