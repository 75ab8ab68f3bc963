#pragma once
// What rename runs did, for undoing them: a JSON Lines file in the program's data folder,
// one object per action with the run's id and time, appended as each action is done.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra {

inline constexpr const char* kRenameJournalFileName = "rename-journal.jsonl";

struct JournalAction {
  std::string run;
  std::string time;    // UTC, ISO 8601
  std::string action;  // "rename", "repack" or "delete"
  std::string from;    // the path before the action (the source)
  std::string to;      // the path after it; empty for "delete"
  // What `to` was as the action left it, to tell a file changed since.
  std::int64_t size = -1;
  std::int64_t modified = 0;  // last write time, in the file clock's ticks
};

// Size and last write time of a file; size -1 when it cannot be read.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

class RenameJournal {
 public:
  // Appends to the journal at `path` under a new run id; the file is made with the first action.
  explicit RenameJournal(std::string path);

  [[nodiscard]] const std::string& RunId() const { return runId_; }
  // Each returns the reason the line could not be written, or empty.
  std::string Renamed(const std::string& from, const std::string& to);
  std::string Repacked(const std::string& from, const std::string& to);
  std::string Deleted(const std::string& path);

 private:
  std::string Append(const std::string& action, const std::string& from, const std::string& to);

  std::string path_;
  std::string runId_;
};

// Every action in the journal at `path`, in order; lines that are not actions are skipped.
std::vector<JournalAction> ReadJournal(const std::string& path);

// The actions of run `runId` (empty: the last run in the journal), in order.
std::vector<JournalAction> ActionsOfRun(const std::vector<JournalAction>& journal, const std::string& runId);

}  // namespace kelvra
