#pragma once
// Converting a save between the raw chip image flash carts and most emulators use and
// DeSmuME's ".dsv" (the raw bytes followed by its footer). A save whose size no DS chip has is
// reported and left as it is: a guess at its real size could cut the player's progress.

#include <functional>
#include <string>

#include "rom/rom_saves.h"

namespace kelvra {

// The name the converted save of `path` takes beside it: "NAME.sav" for raw, "NAME.dsv" for
// DeSmuME ("NAME.nds.sav" becomes "NAME.dsv": DeSmuME names a save after the ROM's base name).
std::string ConvertedSaveName(const std::string& path, SaveFormat to);

// Writes the save at `path` in the format `to` beside it, through the one gate: never over a
// different file, the input untouched. One log line says what was done or why not; true when
// the converted save is there.
bool ConvertSave(const std::string& path, SaveFormat to, const std::function<void(const std::string&)>& log);

}  // namespace kelvra
