#pragma once
// "Identify rom": what the program can tell about each selected ROM, in the status log.

#include <string>

#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// Identifies every selected entry of the source list, in list order. Changes no file and
// clears no selection; a file it cannot make sense of gets a line that says so.
void IdentifyRom(AppState& state, RunHost& host);

// The lines for one plain ROM file at `path`, named `name` in the lines. `database` is null
// when no release database is loaded.
void IdentifyRomFile(const std::string& path, const std::string& name, const ReleaseDatabase* database, StatusLog& log);

// The text with every byte below 32 and 127 shown as "\xNN", so a header field that holds
// control bytes stays readable on one line.
std::string PrintableText(const std::string& text);

}  // namespace kelvra
