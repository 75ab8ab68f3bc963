#pragma once
// The one place a run changes a file of the user's: places what it made, copies, deletes.
// Its rules hold for every caller: a file is never replaced by other content (the same
// content counts as done), never written through a link, never when read-only, never outside
// the folders the run was given; every deletion is a log line. Each change is written ahead in
// the journal of the run's thread, where it has one (ChangeJournal::Scope).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvra {

// How a file reaches its target: renamed within its file system, or copied across.
enum class Transfer { Rename, Copy };

// What a file at the target may be to give way to the new one.
enum class MayReplace {
  Identical,  // only the same bytes (then there is nothing to write)
  SameRom,    // also the same ROM cut at another size (an earlier trim, the untrimmed image)
};

enum class GateOutcome {
  Written,       // the target now holds the new content
  AlreadyThere,  // the target held it already; nothing was written
  Kept,          // the target holds something else and was kept; nothing was written
  Refused,       // a link, a read-only file, a folder, or a place outside the run's folders
};

inline bool Reached(GateOutcome outcome) {
  return outcome == GateOutcome::Written || outcome == GateOutcome::AlreadyThere;
}

class FileGate {
 public:
  using Logger = std::function<void(const std::string&)>;
  // `folders`: where the run may write (its source and output folders, its scratch folder).
  FileGate(std::vector<std::string> folders, Logger log) : folders_(std::move(folders)), log_(std::move(log)) {}

  void SetFolders(std::vector<std::string> folders) { folders_ = std::move(folders); }

  // Puts the complete file `ours` (made by the run, in its scratch folder) at `target`.
  // Logs why when the outcome is Kept or Refused; `ours` then stays where it is.
  GateOutcome Place(const std::string& ours, const std::string& target, Transfer how, MayReplace may);

  // Copies the first `length` bytes of `source` (all when length < 0) to `target`, which is
  // written only once the copy is complete. Logs why when the outcome is Kept or Refused.
  // Raises IoError when the copy fails or `target` is `source` itself.
  GateOutcome Copy(const std::string& source, const std::string& target, std::int64_t length, MayReplace may);

  // Renames the user's file `from` to `to` in its folder, never over another file, never a link
  // or a read-only file; written ahead as a rename (undo takes it back). Silent: the caller says
  // what a refused rename means.
  bool Rename(const std::string& from, const std::string& to);

  // Deletes the user's file `path` and logs "Deleted PATH: why". False, with nothing
  // deleted, for a link, a read-only file, one outside the run's folders, or where `keep`
  // (when given) reaches the same file under another spelling.
  bool Delete(const std::string& path, const std::string& why, const std::string& keep = {});

 private:
  // Whether `target`'s folder lies within one of the run's folders.
  [[nodiscard]] bool Allowed(const std::string& target) const;
  // Whether the file at `target` may give way to the first `length` bytes of `content`; when
  // not, logs why under `what` and returns the outcome. `exists` tells whether it is there.
  [[nodiscard]] std::optional<GateOutcome> Check(const std::string& content, std::int64_t length,
                                                 const std::string& target, MayReplace may, const std::string& what,
                                                 bool& exists) const;
  // Copies the first `length` bytes of `source` (all when length < 0) into a temporary beside
  // `target`, complete and flushed before it takes the name: over the file there (`replaces`)
  // or only where the name is still free. Written ahead; false when the name was taken meanwhile.
  bool CopyInto(const std::string& source, std::int64_t length, const std::string& target, bool replaces);
  void Log(const std::string& line) const {
    if (log_) {
      log_(line);
    }
  }

  std::vector<std::string> folders_;
  Logger log_;
};

}  // namespace kelvra
