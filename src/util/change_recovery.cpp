// Recovery at start: what a killed run left half done, from its open intents in the change journal.
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "util/change_journal.h"
#include "util/file_identity.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/stale_temps.h"

namespace kelvra {

namespace {

bool IsEmptyFile(const std::string& path) {
  return !IsLink(path) && StampOf(path).size == 0;
}

// What recovery did with one open change, and whether the change stands as made.
struct Recovered {
  bool made = false;
  std::string line;       // empty: nothing on the disk needed doing
  std::string also = {};  // a second thing done, or empty
};

// The empty file of ours goes while the file meant to be renamed over it is still elsewhere.
// Where that file is a temporary of ours (a copy on its way from another file system), it goes
// too: its source is still in place, and no later run of this folder may be the one to find it.
Recovered RecoverPlaceholder(const Change& change) {
  Recovered recovered{!PathExists(change.from), {}};
  if (PathExists(change.from) && IsEmptyFile(change.to) && !SameFile(change.from, change.to)) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(change.to), ec);
    recovered.line = ec ? "Could not remove the empty placeholder " + change.to + " a killed run left: " + ec.message()
                        : "Removed the empty placeholder " + change.to + " a killed run left";
  }
  if (IsTempName(FileNameOf(change.from)) && PathExists(change.from) && !IsLink(change.from)) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(change.from), ec);
    recovered.also = ec ? "Could not remove the temporary " + change.from + " a killed run left: " + ec.message()
                        : "Removed the temporary " + change.from + " a killed run left";
  }
  return recovered;
}

// Back under its own name: the change it was part of is rolled back as a whole. Only where that
// name is taken does it go forward to the new one.
Recovered RecoverAside(const Change& change) {
  const std::string& aside = change.aside;
  if (!PathExists(aside)) {
    return {!PathExists(change.from), {}};
  }
  if (!PathExists(change.from) && RenameNoReplace(aside, change.from)) {
    return {false, "Moved " + FileNameOf(aside) + " back to " + change.from + " after a killed run"};
  }
  if (!PathExists(change.to) && RenameNoReplace(aside, change.to)) {
    return {true, "Moved " + FileNameOf(aside) + " to " + change.to + " after a killed run, " +
                      FileNameOf(change.from) + " being taken"};
  }
  return {false, "Left " + aside + " as it is: both " + FileNameOf(change.from) + " and " + FileNameOf(change.to) +
                     " are taken"};
}

Recovered RecoverTemporary(const Change& change) {
  if (!change.aside.empty() && PathExists(change.aside) && !IsLink(change.aside)) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(change.aside), ec);
    return {false, "Removed the temporary " + change.aside + " a killed run left"};
  }
  return {PathExists(change.to), {}};
}

Recovered RecoverExtend(const Change& change) {
  if (change.length < 0 || IsLink(change.from) || FileLength(change.from) <= change.length) {
    return {false, {}};
  }
  std::error_code ec;
  std::filesystem::resize_file(ToFsPath(change.from), static_cast<std::uintmax_t>(change.length), ec);
  const std::string length = std::to_string(change.length);
  return {false, ec ? "Could not cut " + change.from + " back to " + length + " bytes"
                    : "Cut " + change.from + " back to " + length + " bytes after a killed run extended it"};
}

// A rename is atomic: made when the file bears the new name only.
Recovered RecoverRename(const Change& change) {
  const bool atFrom = PathExists(change.from);
  const bool atTo = PathExists(change.to);
  if (atFrom && atTo) {
    // One file under two spellings (a file system that ignores case): the listing says which.
    if (FolderListsExactName(change.to) && !FolderListsExactName(change.from)) {
      return {true, {}};
    }
    return {false, SameFile(change.from, change.to)
                       ? std::string()
                       : "Kept both " + change.from + " and " + change.to + ", left by a killed run's rename"};
  }
  return {atTo, {}};
}

Recovered RecoverChange(const Change& change) {
  switch (change.kind) {
    case ChangeKind::Placeholder:
      return RecoverPlaceholder(change);
    case ChangeKind::Aside:
      return RecoverAside(change);
    case ChangeKind::CreateFromTemporary:
      return RecoverTemporary(change);
    case ChangeKind::Extend:
      return RecoverExtend(change);
    case ChangeKind::Cut:
      return {change.length >= 0 && FileLength(change.from) >= 0 && FileLength(change.from) < change.length, {}};
    case ChangeKind::Delete:
      return {!PathExists(change.from), {}};
    case ChangeKind::Repack:
      return {PathExists(change.to), {}};
    case ChangeKind::Rename:
      break;
  }
  return RecoverRename(change);
}

}  // namespace

void RecoverUnfinishedChanges(const std::string& path, const std::function<void(const std::string&)>& log) {
  const JournalHistory history = ReadChangeJournal(path);
  std::vector<const JournaledChange*> open;
  std::map<std::string, bool> alive;
  for (const JournaledChange& change : history.changes) {
    if (change.state != JournaledChange::State::Open) {
      continue;
    }
    auto [it, added] = alive.try_emplace(change.run, false);
    if (added) {
      it->second = RunIsAlive(path, change.run);
    }
    if (!it->second) {
      open.push_back(&change);
    }
  }
  if (open.empty()) {
    return;
  }
  ChangeJournal journal(path, "recovery");
  // Newest first: a placeholder goes before the file set aside for it comes back.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    const JournaledChange& change = **it;
    const Recovered recovered = RecoverChange(change.change);
    for (const std::string* line : {&recovered.line, &recovered.also}) {
      if (!line->empty()) {
        log(*line);
      }
    }
    journal.Close(change.run, change.seq, recovered.made, change.change.to);
    log(std::string("Closed the unfinished ") + ChangeKindName(change.change.kind) + " of " + change.change.from +
        " left by killed run " + change.run + (recovered.made ? ": it was made" : ": it was not made"));
  }
}

}  // namespace kelvra
