#pragma once
// What rename runs did, for undoing them: the changes made that the change journal in the
// program's data folder holds (see util/change_journal.h), read as one action each.

#include <cstdint>
#include <string>
#include <vector>

#include "util/change_journal.h"

namespace kelvra {

// Kept under its first name, so that the history of earlier versions stays undoable.
inline constexpr const char* kRenameJournalFileName = "rename-journal.jsonl";

struct JournalAction {
  std::string run;
  std::string time;     // UTC, ISO 8601
  std::string command;  // the run's: "rename", "trim"
  std::string action;   // "rename", "repack" or "delete"
  std::string from;     // the path before the action (the source)
  std::string to;       // the path after it; empty for "delete"
  // What `to` was as the action left it, to tell a file changed since.
  std::int64_t size = -1;
  std::int64_t modified = 0;  // last write time, in the file clock's ticks
};

// Every action made by a run that was not itself an undo, in order. Renames a run took back
// itself (a RAR volume set renamed in part) are left out, with their taking back.
std::vector<JournalAction> ReadJournal(const std::string& path);

// The actions of run `runId` (empty: the last run in the journal), in order.
std::vector<JournalAction> ActionsOfRun(const std::vector<JournalAction>& journal, const std::string& runId);

}  // namespace kelvra
