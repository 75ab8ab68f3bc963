#pragma once

#include <string>

#include "net/easy_www.h"
#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// How a download ended, beyond its log lines: why it failed, or that the user cancelled it.
struct DownloadOutcome {
  bool cancelled = false;
  std::string failure;  // empty after success and after a cancel
};

// The command "Update release database": fetches the database from the server named in the
// settings into configFolder + "NDSRELS.TMP", puts it in place of "NDSRELS.INI" when it is a
// database with at least one release, loads it and writes it back in normal form. Logs
// "Trying to download release database", then "Download successful" or "Download
// unsuccessful"; the renaming commands are enabled after success and stay enabled after a
// failure exactly while a database is loaded (the one loaded before stays in memory and on
// disk). Raises IoError when "NDSRELS.TMP" cannot be created or the database cannot be
// written back.
DownloadOutcome UpdateReleaseDatabase(AppState& state, RunHost& host, const DownloadLimits& limits = {});

}  // namespace kelvra
