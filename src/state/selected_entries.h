#pragma once
// The loop every run makes over the selected entries of the source list: list order, a
// cancel check before each entry, the options read afresh for each, progress after each.

#include <cstddef>
#include <functional>
#include <string>

#include "archive/read_ahead.h"
#include "state/app_state.h"
#include "state/run_host.h"
#include "state/run_options.h"

namespace kelvra {

// When an entry's selection is cleared (and the host told so).
enum class EntrySelection {
  ClearedBeforeStep,  // as the run takes the entry up, before its step
  LeftToStep,         // only when the step calls DeselectEntry
};

// What the source list becomes after the loop, cancelled or not; not after a run-ending error.
enum class ListAfterRun {
  Unchanged,               // the run moved no file
  Reread,                  // read afresh, nothing selected
  RereadKeepingSelection,  // read afresh; names still selected stay so, the focus comes back
};

struct SelectedEntryRules {
  std::string cancelLine;  // logged when the user cancelled before an entry
  EntrySelection selection = EntrySelection::LeftToStep;
  ListAfterRun after = ListAfterRun::Unchanged;
  bool yieldAfterEach = false;  // a YieldPoint after each entry's progress
};

// The entry a step handles.
struct SelectedEntry {
  std::size_t index = 0;  // in the list as it stood when the loop began
  std::string name;
  std::string path;    // in the source folder
  std::string kind;    // the path's extension, upper-cased (".NDS", ".ZIP", ...)
  RunOptions options;  // as they were when the entry was taken up
};

using EntryStep = std::function<void(const SelectedEntry& entry)>;

// Runs `step` for each selected entry of state.SourceFileList. An entry whose step raises an
// error of its own (a damaged archive, an unwritable output) gets two lines ("Error handling
// NAME, skipping file", "Reason: ..."), stays selected and is counted in state.failedEntries;
// the loop goes on; a step that logs a failure itself adds to state.failedEntries, with the
// same outcome. A RunEndingError, or anything that is not a runtime error, ends the loop
// and passes on; the entries after it keep their selection.
// With state.jobs above 1 and the scratch lock held, the selected archives are unpacked ahead on
// other threads (ReadAhead) and the step's unpacks take what they left; `readAheadCutter` makes
// the cutter the step passes to its unpack.
void ForEachSelectedEntry(AppState& state, RunHost& host, const SelectedEntryRules& rules, const EntryStep& step,
                          const ReadAhead::CutterMaker& readAheadCutter = {});

// Clears the selection of entry `index` and tells the host it was handled.
void DeselectEntry(SourceFileList& list, RunHost& host, std::size_t index);

}  // namespace kelvra
