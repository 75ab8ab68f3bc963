#include "rename/undo_rename.h"

#include <algorithm>
#include <vector>

#include "state/rename_journal.h"
#include "util/change_journal.h"
#include "util/file_identity.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

bool WasDeleted(const std::vector<JournalAction>& actions, const std::string& path) {
  return std::any_of(actions.begin(), actions.end(),
                     [&](const JournalAction& a) { return a.action == "delete" && a.from == path; });
}

// Whether `from` reaches a file other than the one at `to`. On a file system that ignores case,
// the old name of a case-only rename reaches the renamed file itself until it is renamed back.
bool TakenByAnother(const std::string& from, const std::string& to) {
  if (!PathExists(from)) {
    return false;
  }
  const bool otherSpelling = FolderOf(from) == FolderOf(to) && EqualsIgnoringCase(FileNameOf(from), FileNameOf(to));
  return !otherSpelling || FolderListsExactName(from);
}

struct Outcome {
  bool undone = false;
  std::string line;
};

// The line for one action, undoing it when it can be.
Outcome UndoAction(const JournalAction& action, const std::vector<JournalAction>& run) {
  const std::string from = FileNameOf(action.from);
  const std::string to = FileNameOf(action.to);
  if (action.action == "repack") {
    if (WasDeleted(run, action.from)) {
      return {false,
              "Cannot undo: " + action.from + " was repacked as " + action.to + " and deleted; " + to + " is kept"};
    }
    return {false, "Nothing to undo: " + action.from + " was repacked as " + action.to + " and kept; both stay"};
  }
  const std::string what = "the rename of " + action.from + " to " + to;
  const FileStamp now = StampOf(action.to);
  if (now.size < 0) {
    return {false, "Cannot undo " + what + ": " + action.to + " is not there any more"};
  }
  if (now != FileStamp{action.size, action.modified}) {
    return {false, "Cannot undo " + what + ": " + to + " was changed since"};
  }
  if (TakenByAnother(action.from, action.to)) {
    return {false, "Cannot undo " + what + ": " + from + " is taken"};
  }
  if (!Journaled(Renaming(action.to, action.from), [&] { return RenameNoReplace(action.to, action.from); })) {
    return {false, "Cannot undo " + what + ": the rename was refused"};
  }
  return {true, "Renamed back " + to + " to " + from};
}

}  // namespace

bool UndoRenameRun(AppState& state, const std::string& runId) {
  const std::string path = state.dataFolder + kRenameJournalFileName;
  const std::vector<JournalAction> run = ActionsOfRun(ReadJournal(path), runId);
  if (run.empty()) {
    return false;
  }
  const std::string& id = run.front().run;
  if (ReadChangeJournal(path).undoneRuns.count(id) > 0) {
    state.StatusLog.AppendLogLine("Rename run " + id + " was undone already; nothing was changed");
    return true;
  }
  state.StatusLog.AppendLogLine("Undoing rename run " + id);
  // The renames back are journaled as any others, and the run is marked undone after them.
  ChangeJournal journal(path, "undo");
  const ChangeJournal::Scope scope(&journal);
  int undone = 0;
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    if (it->action == "delete") {
      continue;  // told with its repack
    }
    const Outcome outcome = UndoAction(*it, run);
    undone += outcome.undone ? 1 : 0;
    state.StatusLog.AppendLogLine(outcome.line);
  }
  journal.MarkUndone(id);
  state.StatusLog.AppendLogLine("Renamed back " + std::to_string(undone) + " files");
  return true;
}

}  // namespace kelvra
