/*
 * Drives a run: opens the journal, then sends each selected entry to the plain-ROM or the archive
 * step. Those steps take the entry from members set here just before the call, so the entries must
 * be handled one at a time.
 */
#include "rename/rename_run.h"

#include <optional>

#include "archive/archive_kind.h"
#include "state/rename_journal.h"
#include "state/selected_entries.h"
#include "util/change_journal.h"

namespace kelvra {

void RenameRun::RenameFiles() {
  RenamedCount_ = 0;
  // Each change is journaled ahead, for recovery after a crash and for undo; not in a dry run.
  std::optional<ChangeJournal> journal;
  if (!state_.dataFolder.empty() && state_.dryRun == nullptr) {
    journal.emplace(state_.dataFolder + kRenameJournalFileName, "rename");
  }
  // Declared after the journal, so it is destroyed first and does not outlast what it points to.
  const ChangeJournal::Scope scope(journal ? &*journal : nullptr);
  const SelectedEntryRules rules{"Run cancelled: the remaining files were not processed.", EntrySelection::LeftToStep,
                                 ListAfterRun::RereadKeepingSelection, false};
  ForEachSelectedEntry(state_, host_, rules, [this](const SelectedEntry& entry) {
    currentIndex_ = entry.index;
    CurrentPath = entry.path;
    options_ = entry.options;
    gate_.SetFolders({state_.SourceFolder, state_.TempFolder});
    if (entry.kind == ".NDS") {
      // An entry that is neither a ROM nor a known archive kind is passed over without a log line
      // here.
      RenamePlainRom();
    } else if (const std::optional<ArchiveKind> kind = ArchiveKindOf(entry.path)) {
      RenameInArchive(*kind);
    }
  });
  Log("Renamed " + std::to_string(RenamedCount_) + " ROMs succesfully");
}

void RenameRun::Deselect() {
  DeselectEntry(state_.SourceFileList, host_, currentIndex_);
}

}  // namespace kelvra
