#pragma once
// The write-ahead change journal: each change to a user's file is recorded, and flushed, before
// it is made, and marked done (or not made) after. A run killed in between leaves an open
// intent that the next start finishes or rolls back (RecoverUnfinishedChanges). The same
// records are the undo history.
//
// One record a line: "<crc32 of the JSON, 8 lowercase hex digits> <JSON object>\n". A line whose
// checksum does not match (a tail torn by a crash) is skipped; a new append always begins on a
// fresh line, so a torn line never swallows the next one. Paths are JSON strings where they are
// valid UTF-8, otherwise {"hex": "<their bytes>"}, so every name comes back byte for byte.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace kelvra {

enum class ChangeKind {
  Rename,               // `from` takes the name `to`
  Repack,               // `to` written with the content of `from`
  CreateFromTemporary,  // the complete temporary `aside` takes the name `to`
  Delete,               // `from` is deleted
  Cut,                  // `from` is cut from `length` bytes
  Extend,               // `from` grows from `length` bytes
  Aside,                // `from` moves to the hidden `aside` on its way to `to`, or back
  Placeholder,          // an empty file of ours claims `to` for `from` to be renamed over
};

const char* ChangeKindName(ChangeKind kind);

struct Change {
  ChangeKind kind = ChangeKind::Rename;
  std::string from;
  std::string to;
  std::string aside;
  std::int64_t length = -1;
  std::uint64_t reverts = 0;  // the change of this run that this one takes back, or 0
};

// The changes as the runs describe them.
Change Renaming(const std::string& from, const std::string& to, std::uint64_t reverts = 0);
Change Repacking(const std::string& source, const std::string& output);
Change Deleting(const std::string& path);
Change SettingAside(const std::string& from, const std::string& to, const std::string& aside);
Change ClaimingName(const std::string& from, const std::string& to);
// `path`, now `length` bytes long, cut shorter or grown longer in place.
Change Cutting(const std::string& path, std::int64_t length);
Change Extending(const std::string& path, std::int64_t length);

// Size and last write time of a file; size -1 when it cannot be read.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

class ChangeJournal {
 public:
  // Appends to the journal at `path` for a new run of `command`; the file is made, and the run
  // marked alive in it, with the first record.
  ChangeJournal(std::string path, std::string command);
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;
  ~ChangeJournal();

  [[nodiscard]] const std::string& RunId() const { return runId_; }

  // Records `change` before it is made; its number in the run. Raises IoError when the record
  // cannot be written and flushed: no change goes unjournaled. A test hook: where the environment
  // sets KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD=N, the process kills itself (SIGKILL) after its
  // Nth record, to test recovery at each step; without it nothing differs.
  std::uint64_t Intend(const Change& change);
  // After the change: made or not; a rename's record holds the stamp of `to`. Raises IoError.
  void Done(std::uint64_t seq, bool made = true);
  // A step within an intended change, as the placeholder's creation. Raises IoError.
  void Step(std::uint64_t seq, const std::string& what);
  // Marks run `run` undone. Raises IoError.
  void MarkUndone(const std::string& run);
  // Closes the open intent `seq` of the dead run `run` (recovery). Raises IoError.
  void Close(const std::string& run, std::uint64_t seq, bool made, const std::string& to);

  // The journal that changes made on this thread are recorded in, for as long as it lives.
  class Scope {
   public:
    explicit Scope(ChangeJournal* journal);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    ChangeJournal* previous_;
  };
  // The journal of this thread's run, or nullptr.
  static ChangeJournal* Current();

 private:
  void Append(const std::string& json);
  void Open();

  std::string path_;
  std::string command_;
  std::string runId_;
  UniqueFd file_;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::string>> targets_;  // the `to` of each rename, for Done
};

// One change of `change` in the thread's current journal: written ahead, made by `make`, marked
// with its outcome. Without a current journal, `make` alone. Raises IoError from the journal.
bool Journaled(const Change& change, const std::function<bool()>& make);
// The same, when the caller needs the change's number (0 without a journal).
bool Journaled(const Change& change, const std::function<bool()>& make, std::uint64_t& seq);

// A change as read back, with its outcome.
struct JournaledChange {
  enum class State { Open, Made, NotMade };
  std::string run;
  std::string command;
  std::string time;  // UTC, ISO 8601, of the intent
  std::uint64_t seq = 0;
  Change change;
  State state = State::Open;
  FileStamp stamp;  // of `to` as the change left it
};

struct JournalHistory {
  std::vector<JournaledChange> changes;  // in the order they were intended
  std::set<std::string> undoneRuns;
};

// Every record of the journal at `path`; torn and foreign lines skipped. Lines of the former
// journal (one JSON object per action, written after it) read as changes made.
JournalHistory ReadChangeJournal(const std::string& path);

// Whether the run that wrote the journal at `path` under `run` may be alive: it holds its lock,
// or the lock cannot be asked about.
bool RunIsAlive(const std::string& path, const std::string& run);

// Finishes or rolls back the changes that dead runs left open in the journal at `path`: a file
// moved aside goes back under its name, a placeholder or temporary of ours goes, a half-made
// extension is cut back; then the intent is closed. Each step is a line to `log`.
void RecoverUnfinishedChanges(const std::string& path, const std::function<void(const std::string&)>& log);

}  // namespace kelvra
