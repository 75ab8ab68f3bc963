/*
 * Decides whether a file may take a name, and makes the change only if so. Place and Copy first
 * ask Check, which either settles the outcome or lets them go on, and then rename or copy through
 * a temporary. Rename and Delete make shorter tests of their own. The changes run inside
 * Journaled, after the tests, so a refused request leaves no record in the journal. The folders of
 * the run bound all four.
 */
#include "util/file_gate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/change_journal.h"
#include "util/file_copy.h"
#include "util/file_identity.h"
#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/same_content.h"
#include "util/scratch_folder.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

// A complete copy is on the disk before it bears the name, so a power loss never leaves half
// a file there. `shownAs` names it in an error: the temporary's name means nothing to the user.
void Flush(const std::string& path, const std::string& shownAs) {
#ifdef _WIN32
  constexpr FileAccess kAccess = FileAccess::ReadWrite;  // Windows flushes only what it may write
#else
  constexpr FileAccess kAccess = FileAccess::Read;
#endif
  const UniqueFd file = UniqueFd::Open(path, {.access = kAccess, .followLink = false});
  // errno is read straight after the failed open, before another call can overwrite it.
  const int error = !file.IsOpen() ? errno : SyncToDisk(file);
  if (error != 0) {
    ThrowIoError("Cannot write " + shownAs, error);
  }
}

// A new file taking the name `target`, made from `temporary` (ours, removed by recovery when a
// run dies before it is complete); written ahead in the run's journal.
Change Creating(const std::string& source, const std::string& target, const std::string& temporary) {
  Change change;
  change.kind = ChangeKind::CreateFromTemporary;
  change.from = source;
  change.to = target;
  change.aside = temporary;
  return change;
}

std::string KeptLine(const std::string& what, const std::string& target) {
  return "Not placed: " + what + ": " + target + " already exists and holds something else; it was kept";
}

}  // namespace

bool FileGate::Allowed(const std::string& target) const {
  if (folders_.empty()) {
    return true;  // a caller that names no folders is bound by the other rules only
  }
  const std::string folder = FolderOf(target);
  // An empty entry matches nothing: a list holding only empty entries refuses every target, while
  // an empty list refuses none.
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const std::string& allowed) { return !allowed.empty() && LiesWithin(folder, allowed); });
}

// Returns the final outcome when nothing is to be written, or nullopt when the caller should go
// on. `exists` then tells it whether to replace a file or to claim a free name.
std::optional<GateOutcome> FileGate::Check(const std::string& content, std::int64_t length, const std::string& target,
                                           MayReplace may, const std::string& what, bool& exists) const {
  exists = false;
  if (!Allowed(target)) {
    Log("Not placed: " + what + ": " + target + " lies outside the folders of this run");
    return GateOutcome::Refused;
  }
  std::error_code ec;
  // The link itself is looked at, not what it points to, so a dangling link counts as taken
  // instead of as a free name.
  const fs::file_status status = fs::symlink_status(ToFsPath(target), ec);
  if (!fs::exists(status)) {
    return std::nullopt;
  }
  exists = true;
  if (fs::is_symlink(status)) {
    Log("Not placed: " + what + ": " + target + " is a link; it was left as it was");
    return GateOutcome::Refused;
  }
  if (!fs::is_regular_file(status)) {
    Log("Not placed: " + what + ": " + target + " is not a file; it was left as it was");
    return GateOutcome::Refused;
  }
  const ContentMatch match = CompareContent(content, length, target);
  // Asked before the read-only test: a read-only target that already holds the content is a
  // success, not a refusal.
  if (match == ContentMatch::Identical) {
    return GateOutcome::AlreadyThere;
  }
  if (IsReadOnly(target)) {
    Log("Not placed: " + what + ": " + target + " is read-only; it was left as it was");
    return GateOutcome::Refused;
  }
  // The one case in which an existing file may be replaced: both the comparison and the caller
  // have to say SameRom.
  if (match == ContentMatch::SameRom && may == MayReplace::SameRom) {
    return std::nullopt;
  }
  Log(KeptLine(what, target));
  return GateOutcome::Kept;
}

bool FileGate::CopyInto(const std::string& source, std::int64_t length, const std::string& target, bool replaces) {
  // Made before the journal record, which has to name the temporary for recovery to find it.
  TempFileGuard temp = TempFileGuard::Beside(target);
  return Journaled(Creating(source, target, temp.Path()), [&] {
    CopyFileBytes(source, temp.Path(), length, target);
    if (replaces) {
      temp.CommitTo(target);
      return true;
    }
    Flush(temp.Path(), target);
    // The name may have been taken since Check. The false result then marks the change as not
    // made, and the caller reports the file as kept.
    return temp.ClaimName(target);
  });
}

// Any transfer other than Rename copies, and leaves `ours` where it is; so does an outcome of
// AlreadyThere, Refused or Kept.
GateOutcome FileGate::Place(const std::string& ours, const std::string& target, Transfer how, MayReplace may) {
  const std::string what = FileNameOf(ours);
  bool exists = false;
  if (const auto stop = Check(ours, -1, target, may, what, exists)) {
    return *stop;
  }
  bool written = false;
  if (how == Transfer::Rename) {
    written = Journaled(Creating(ours, target, {}), [&] {
      if (exists) {
        RenameReplacing(ours, target);
        return true;
      }
      // For a name that was free in Check, a file that appeared meanwhile makes this false instead
      // of being overwritten.
      return RenameNoReplace(ours, target);
    });
  } else {
    written = CopyInto(ours, -1, target, exists);
  }
  if (written) {
    return GateOutcome::Written;
  }
  // Another file took the name since it was looked at.
  Log(KeptLine(what, target));
  return GateOutcome::Kept;
}

GateOutcome FileGate::Copy(const std::string& source, const std::string& target, std::int64_t length, MayReplace may) {
  // Comes before Check, which would compare the file with itself and could report AlreadyThere.
  if (SameFile(source, target)) {
    throw IoError("Cannot copy " + source + " onto itself");
  }
  bool exists = false;
  if (const auto stop = Check(source, length, target, may, FileNameOf(source), exists)) {
    return *stop;
  }
  if (CopyInto(source, length, target, exists)) {
    return GateOutcome::Written;
  }
  Log(KeptLine(FileNameOf(source), target));
  return GateOutcome::Kept;
}

bool FileGate::Rename(const std::string& from, const std::string& to) {
  // Both ends must lie within the folders, since a rename also takes the file away from where it
  // was.
  if (!Allowed(from) || !Allowed(to) || !OpensForReadWrite(from)) {
    return false;
  }
  return Journaled(Renaming(from, to), [&] { return RenameNoReplace(from, to); });
}

bool FileGate::Delete(const std::string& path, const std::string& why, const std::string& keep) {
  if (!Allowed(path) || IsLink(path) || !OpensForReadWrite(path)) {
    return false;
  }
  const bool removed = Journaled(Deleting(path), [&] {
    if (!keep.empty()) {
      return RemoveUnlessSameAs(path, keep);
    }
    std::error_code ec;
    // False on an error and also when the file is already gone; either way the change is marked
    // not made and no deletion is logged.
    return fs::remove(ToFsPath(path), ec);
  });
  if (removed) {
    Log("Deleted " + path + ": " + why);
  }
  return removed;
}

}  // namespace kelvra
