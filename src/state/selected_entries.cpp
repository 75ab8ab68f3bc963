#include "state/selected_entries.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "archive/archive_kind.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"
#include "util/scratch_lock.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// The read-ahead folders' parent, beside the scratch folder (which every archive step empties).
constexpr const char* kReadAheadSuffix = ".ahead";

void RereadList(AppState& state, ListAfterRun after, int focused, const std::vector<std::string>& failed) {
  SourceFileList& list = state.SourceFileList;
  if (after == ListAfterRun::Reread) {
    // Nothing stays selected but the entries that failed: the user picks them up again.
    list = ReadSourceFileList(state.SourceFolder, state.FileTypeMask);
    for (SourceEntry& entry : list.entries) {
      entry.selected = std::find(failed.begin(), failed.end(), entry.name) != failed.end();
    }
    return;
  }
  // Renamed, new and deleted files show; the entries left selected stay selected.
  std::vector<std::string> stillSelected;
  for (const SourceEntry& entry : list.entries) {
    if (entry.selected) {
      stillSelected.push_back(entry.name);
    }
  }
  list = ReadSourceFileList(state.SourceFolder, state.FileTypeMask);
  for (SourceEntry& entry : list.entries) {
    entry.selected = std::find(stillSelected.begin(), stillSelected.end(), entry.name) != stillSelected.end();
  }
  list.focusedIndex = focused < static_cast<int>(list.entries.size()) ? focused : -1;
}

// The scratch folder is emptied before and after each archive: nothing of the user's may lie in it.
void RefuseInsideScratch(const AppState& state, const std::string& folder, const char* what) {
  // The read-ahead folders beside the scratch folder are emptied as well.
  for (const std::string& scratch : {state.TempFolder, state.TempFolder + kReadAheadSuffix}) {
    if (!folder.empty() && LiesWithin(folder, scratch)) {
      std::string message = std::string("The ") + what + " folder " + folder;
      message += " lies inside the temp folder " + scratch;
      message += ", which Kelvra empties: choose a folder outside it.";
      throw RunEndingError(message);
    }
  }
}

// A run that ends with an error leaves nothing in the scratch folder either; a run that does
// not hold the folder (a trim of plain ROMs) leaves it to the run that does.
void EmptyScratchAfterError(const AppState& state) {
  if (!ScratchFolderLock::HeldByThisProcess()) {
    return;
  }
  try {
    ClearScratchFolder(state.TempFolder);
  } catch (const std::exception&) {
    // the run's own error is the one reported
  }
}

// An entry's error names what the user knows: a file unpacked into the scratch folder by its
// path inside the archive, never by where Kelvra put it.
std::string ReasonFor(const std::string& message, const std::string& scratch) {
  std::string reason = message;
  for (const std::string& prefix : {scratch + '/', scratch + std::string(1, kPathSeparator)}) {
    for (std::size_t at = reason.find(prefix); at != std::string::npos; at = reason.find(prefix, at)) {
      reason.erase(at, prefix.size());
    }
  }
  return reason;
}

// One entry's failure: its lines, the scratch folder emptied for the next entry (which, where
// that fails, ends the run after all).
void EntryFailed(AppState& state, const SelectedEntry& entry, const std::string& message) {
  state.StatusLog.AppendLogLine("Error handling " + entry.name + ", skipping file");
  state.StatusLog.AppendLogLine("Reason: " + ReasonFor(message, state.TempFolder));
  ++state.failedEntries;
  if (ScratchFolderLock::HeldByThisProcess()) {
    ClearScratchFolder(state.TempFolder);
  }
}

// Runs one entry's step; whether the entry failed (its lines logged, the run goes on).
bool StepFailed(AppState& state, const SelectedEntry& entry, const EntryStep& step) {
  const std::size_t failedBefore = state.failedEntries;
  try {
    step(entry);
  } catch (const RunEndingError&) {
    EmptyScratchAfterError(state);
    throw;
  } catch (const std::runtime_error& e) {
    // A damaged or unwritable file is the entry's failure, not the run's.
    EntryFailed(state, entry, e.what());
  } catch (...) {
    EmptyScratchAfterError(state);
    throw;
  }
  // The step may have logged a failure of its own (an archive that could not be unpacked).
  return state.failedEntries != failedBefore;
}

// With more than one job, the archives among the selected entries are unpacked ahead on other
// cores; the run holds the scratch lock that covers their folders beside the scratch folder.
std::unique_ptr<ReadAhead> StartReadAhead(const AppState& state, const ReadAhead::CutterMaker& makeCutter) {
  if (state.jobs <= 1 || !ScratchFolderLock::HeldByThisProcess()) {
    return nullptr;
  }
  std::vector<ReadAheadEntry> archives;
  for (const SourceEntry& entry : state.SourceFileList.entries) {
    const std::string path = JoinPath(state.SourceFolder, entry.name);
    if (const std::optional<ArchiveKind> kind = ArchiveKindOf(path); entry.selected && kind) {
      archives.push_back({path, *kind});
    }
  }
  const std::string root = state.TempFolder + kReadAheadSuffix;
  if (archives.size() < 2 || LiesWithin(state.SourceFolder, root)) {
    return nullptr;
  }
  try {
    return std::make_unique<ReadAhead>(std::move(archives), root, state.jobs, makeCutter);
  } catch (const std::runtime_error&) {
    return nullptr;  // folders that cannot be ours: one archive after another, as with one job
  }
}

}  // namespace

void ForEachSelectedEntry(AppState& state, RunHost& host, const SelectedEntryRules& rules, const EntryStep& step,
                          const ReadAhead::CutterMaker& readAheadCutter) {
  SourceFileList& list = state.SourceFileList;
  const int focused = list.focusedIndex;
  if (rules.after != ListAfterRun::Unchanged) {
    list.focusedIndex = -1;  // the list is read afresh after the run
  }

  // Entries are addressed by index in the list as it stood at the start.
  const std::size_t count = list.entries.size();
  const auto selected = static_cast<std::size_t>(list.SelectedCount());
  std::size_t done = 0;
  state.failedEntries = 0;
  std::vector<std::string> failed;
  bool sourceChecked = false;
  std::string checkedOutput;
  const std::unique_ptr<ReadAhead> ahead = StartReadAhead(state, readAheadCutter);
  const ReadAhead::Scope aheadScope(ahead.get());
  for (std::size_t i = 0; i < count; ++i) {
    if (!list.entries[i].selected) {
      continue;
    }
    if (host.CancelRequested()) {
      state.StatusLog.AppendLogLine(rules.cancelLine);
      break;
    }
    SelectedEntry entry;
    entry.index = i;
    entry.name = list.entries[i].name;
    entry.path = JoinPath(state.SourceFolder, entry.name);
    entry.kind = UpperText(ExtensionOf(entry.path));
    if (rules.selection == EntrySelection::ClearedBeforeStep) {
      DeselectEntry(list, host, i);
    }
    entry.options = host.CurrentOptions();
    // Refused before the step, and so before anything could empty the scratch folder; each
    // folder is looked at once a run (the output folder may change between entries).
    if (!sourceChecked) {
      RefuseInsideScratch(state, state.SourceFolder, "source");
      sourceChecked = true;
    }
    if (entry.options.UseCustomOutput && entry.options.CustomOutputPath != checkedOutput) {
      RefuseInsideScratch(state, entry.options.CustomOutputPath, "output");
      checkedOutput = entry.options.CustomOutputPath;
    }
    host.EntryStarted(entry.name, FileLength(entry.path));
    if (state.dryRun != nullptr) {
      state.dryRun->BeginEntry(entry.name);
    }
    const bool stepFailed = StepFailed(state, entry, step);
    if (ahead) {
      ahead->Passed(entry.path);
    }
    if (stepFailed) {
      list.entries[i].selected = true;  // for another try
      failed.push_back(entry.name);
    }
    if (state.dryRun != nullptr) {
      state.dryRun->EndEntry();
    }
    host.Progress(++done, selected);
    if (rules.yieldAfterEach) {
      host.YieldPoint();
    }
  }

  if (rules.after != ListAfterRun::Unchanged) {
    RereadList(state, rules.after, focused, failed);
  }
}

void DeselectEntry(SourceFileList& list, RunHost& host, std::size_t index) {
  list.entries[index].selected = false;
  host.EntryHandled(index);
}

}  // namespace kelvra
