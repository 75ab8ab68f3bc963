#include "trim/trim_run.h"

#include <memory>
#include <optional>

#include "archive/archive_kind.h"
#include "state/rename_journal.h"
#include "state/selected_entries.h"
#include "trim/rom_tail_cutter.h"
#include "util/change_journal.h"
#include "util/fs_rules.h"
#include "util/megabyte_text.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

std::string TotalsLine(const char* label, std::int64_t bytes) {
  return label + MegabyteText(bytes) + "MB (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

void TrimRun::TrimFiles() {
  Log("Starting Trimmer ( " + std::to_string(state_.SourceFileList.SelectedCount()) + " ROMs)");
  state_.TrimmedTotal = 0;
  state_.UntrimmedTotal = 0;
  TrimmedCount_ = 0;
  // Every change the run makes is journaled ahead, for recovery after a crash and for undo; not in a dry run.
  std::optional<ChangeJournal> journal;
  if (!state_.dataFolder.empty() && state_.dryRun == nullptr) {
    journal.emplace(state_.dataFolder + kRenameJournalFileName, "trim");
  }
  const ChangeJournal::Scope scope(journal ? &*journal : nullptr);
  const SelectedEntryRules rules{"Run cancelled: the remaining files were not processed.",
                                 EntrySelection::ClearedBeforeStep, ListAfterRun::Reread, false};
  ReadAhead::CutterMaker readAheadCutter;
  if (state_.jobs > 1) {
    // Archives read ahead are cut as the step would; a padding check changed meanwhile has the step unpack afresh.
    readAheadCutter = [checkTail = host_.CurrentOptions().paddingCheck] {
      return std::make_unique<RomTailCutter>(checkTail);
    };
  }
  ForEachSelectedEntry(
      state_, host_, rules,
      [this](const SelectedEntry& entry) {
        CurrentPath = entry.path;
        options_ = entry.options;
        gate_.SetFolders(
            {state_.SourceFolder, state_.TempFolder, options_.UseCustomOutput ? options_.CustomOutputPath : ""});
        if (options_.UseCustomOutput && state_.dryRun == nullptr) {
          // An output folder named but not there yet is made, as untrim makes its own.
          CreateFolders(options_.CustomOutputPath);
        }
        // Each test looks at the path as it is then: a plain ROM's step may move it to a copy.
        if (UpperText(ExtensionOf(CurrentPath)) == ".NDS") {
          TrimPlainRom();
        }
        if (const std::optional<ArchiveKind> kind = ArchiveKindOf(CurrentPath)) {
          TrimInArchive(*kind);
        }
      },
      readAheadCutter);

  Log("Successfully trimmed " + std::to_string(TrimmedCount_) + " roms");
  Log(TotalsLine("Total size of files untrimmed = ", state_.UntrimmedTotal));
  Log(TotalsLine("Total size of files trimmed = ", state_.TrimmedTotal));
  Log(TotalsLine("Total of space saved = ", state_.UntrimmedTotal - state_.TrimmedTotal));
  host_.YieldPoint();
}

}  // namespace kelvra
