/*
 * Turns the change journal into the list of actions an undo can take back. ReadJournal goes over
 * the history twice, first to collect what runs reverted themselves, then to keep the made
 * renames, repacks and deletes that remain. ActionsOfRun narrows that list to one run.
 */
#include "state/rename_journal.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kelvra {

std::vector<JournalAction> ReadJournal(const std::string& path) {
  const JournalHistory history = ReadChangeJournal(path);
  // Keyed by run and sequence number, as sequence numbers are matched within one run: if run A
  // made change 5 reverting 3, both drop out, while change 3 of run B stays. A reverting change
  // that was not made leaves its original undoable.
  std::set<std::pair<std::string, std::uint64_t>> takenBack;
  for (const JournaledChange& change : history.changes) {
    if (change.change.reverts != 0 && change.state == JournaledChange::State::Made) {
      takenBack.emplace(change.run, change.change.reverts);
    }
  }
  std::vector<JournalAction> actions;
  for (const JournaledChange& change : history.changes) {
    const ChangeKind kind = change.change.kind;
    const bool undoable = kind == ChangeKind::Rename || kind == ChangeKind::Repack || kind == ChangeKind::Delete;
    if (change.state != JournaledChange::State::Made || !undoable || change.command == "undo" ||
        change.command == "recovery" || change.change.reverts != 0 || takenBack.count({change.run, change.seq}) > 0) {
      continue;
    }
    JournalAction action;
    action.run = change.run;
    action.time = change.time;
    action.command = change.command;
    action.action = ChangeKindName(kind);
    action.from = change.change.from;
    action.to = kind == ChangeKind::Delete ? std::string() : change.change.to;
    action.size = change.stamp.size;
    action.modified = change.stamp.modified;
    actions.push_back(std::move(action));
  }
  return actions;
}

std::vector<JournalAction> ActionsOfRun(const std::vector<JournalAction>& journal, const std::string& runId) {
  // The emptiness test must come first, since back() on an empty vector is undefined.
  const std::string run = runId.empty() && !journal.empty() ? journal.back().run : runId;
  std::vector<JournalAction> actions;
  std::copy_if(journal.begin(), journal.end(), std::back_inserter(actions),
               [&run](const JournalAction& action) { return action.run == run; });
  return actions;
}

}  // namespace kelvra
