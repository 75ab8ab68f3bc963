#pragma once
// Undoing a rename run from the change journal.

#include <string>

#include "state/app_state.h"

namespace kelvra {

// Renames back, newest first, what run `runId` of the journal in state.dataFolder renamed
// (empty: the last run), where the file is still as the run left it; never replaces a file.
// Logs a line for each action, undone or not and why. The run is then marked undone in the
// journal, and undoing it again only says so. False when the journal holds no such run.
bool UndoRenameRun(AppState& state, const std::string& runId);

}  // namespace kelvra
