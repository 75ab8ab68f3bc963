#pragma once
// "Identify rom": what the program can tell about each selected ROM, in the status log.

#include <functional>
#include <string>

#include "dat/dat_file.h"
#include "identify/rom_report.h"
#include "rom/trim_verdict.h"
#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// How identify reports beyond the header: against a DAT (lines on padding, hashes and the
// match), and as JSON (one object per ROM to `jsonLine` instead of any log line).
// `trim`: the rules of the trim the options would run, for a plain ROM (one out of an archive
// has its own).
struct IdentifyOutput {
  const DatFile* dat = nullptr;
  std::function<void(const std::string&)> jsonLine;
  TrimRules trim;
};

// Identifies every selected entry of the source list, in list order. Changes no file and
// clears no selection; a file it cannot make sense of gets a line that says so. The DAT is
// the one chosen in the state (ChosenDat).
void IdentifyRom(AppState& state, RunHost& host, const std::function<void(const std::string&)>& jsonLine = {});

// The lines for one plain ROM file at `path`, named `name` in the lines. `database` is null
// when no release database is loaded. `place` names the ROM in JSON (empty file: `path`).
void IdentifyRomFile(const std::string& path, const std::string& name, const ReleaseDatabase* database, StatusLog& log,
                     const IdentifyOutput& output = {}, const RomPlace& place = {});

// The text with every byte below 32 and 127 shown as "\xNN", so a header field that holds
// control bytes stays readable on one line.
std::string PrintableText(const std::string& text);

}  // namespace kelvra
