#pragma once

#include "net/easy_www.h"
#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// The command "Update release database": fetches the database from the server named in the
// settings into configFolder + "NDSRELS.TMP", puts it in place of "NDSRELS.INI" when it is a
// database with at least one release, loads it and writes it back in normal form. Logs
// "Trying to download release database", then "Download successful" or "Download
// unsuccessful"; the renaming commands are enabled after success and disabled after a failure
// (a database already loaded then stays in memory). Raises IoError when "NDSRELS.TMP" cannot
// be created or the database cannot be written back.
void UpdateReleaseDatabase(AppState& state, RunHost& host, const DownloadLimits& limits = {});

}  // namespace kelvra
