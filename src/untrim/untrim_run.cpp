/*
 * Restores the selected ROMs to full size, in place or as copies in an output folder, and counts
 * the successes. UntrimFiles chooses the DAT, puts a journal in force for the run and sends the
 * entries on by kind: a plain ROM goes straight to UntrimRom, an archive through UntrimInArchive,
 * which unpacks it into the scratch folder first. Both ways share the status log and copy the
 * ROM's saves once a separate file was produced. An archive that cannot be unpacked costs a log
 * line and the run moves on.
 */
#include "untrim/untrim_run.h"

#include <optional>

#include "archive/archive_error.h"
#include "archive/archive_kind.h"
#include "archive/unpack_nested_archive.h"
#include "archive/unpack_progress.h"
#include "state/chosen_dat.h"
#include "state/rename_journal.h"
#include "state/save_follow.h"
#include "state/selected_entries.h"
#include "untrim/untrim_rom.h"
#include "util/change_journal.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

namespace kelvra {

namespace {

// The first ROM of the entry's archive of `kind`, untrimmed into `folder`; the archive is only read.
bool UntrimInArchive(AppState& state, RunHost& host, const SelectedEntry& entry, ArchiveKind kind,
                     const std::string& folder, const DatFile* dat) {
  const std::string& scratch = state.TempFolder;
  const std::function<void()> yield = [&host] { host.YieldPoint(); };
  const auto log = [&state](const std::string& line) { state.StatusLog.AppendLogLine(line); };
  MakeScratchFolder(scratch);
  // Files left from an earlier archive must be gone before unpacking, or the search for a ROM
  // below could pick one of them instead of this entry's.
  ClearScratchFolder(scratch);
  const UnpackProgressScope progress([&host](std::int64_t bytes) { host.UnpackProgress(bytes); });
  try {
    UnpackArchive(kind, entry.path, scratch, yield);
    UnpackNestedArchive(scratch, log, yield);
  } catch (const ArchiveError& e) {
    log("Not untrimmed: " + entry.name + " cannot be unpacked (" + e.what() + ")");
    ClearScratchFolder(scratch);
    return false;
  }
  const std::string rom = FindFirstOf({"*.nds", "*.NDS"}, scratch, yield);
  bool done = false;
  if (rom == kNotFound) {
    log("No NDS file found in " + entry.name + ", skipping");
  } else {
    const std::string name = FileNameOf(rom);
    const std::string target = JoinPath(folder, name);
    done = UntrimRom(rom, name + " in " + entry.name, target, dat, state.StatusLog);
    if (done) {
      // The archive's saves come out with its ROM.
      FileGate gate({folder}, log);
      FollowSaves({gate, state.dryRun, log}, SavesToFollow(rom, true), rom, target, SaveMove::Copy);
    }
  }
  // Cleared last, because UntrimRom and FollowSaves both work from the unpacked ROM's path inside
  // this folder.
  ClearScratchFolder(scratch);
  return done;
}

}  // namespace

void UntrimFiles(AppState& state, RunHost& host, const UntrimOptions& options) {
  const DatFile* dat = ChosenDat(state);
  state.StatusLog.AppendLogLine("Starting Untrim ( " + std::to_string(state.SourceFileList.SelectedCount()) + " ROMs)" +
                                (dat == nullptr ? ", no DAT: results are unverified" : ""));
  if (!options.outputFolder.empty()) {
    CreateFolders(options.outputFolder);
  }
  // Each ROM grown in place or written anew is journaled ahead: a killed run's half-grown
  // ROM is cut back at the next start.
  std::optional<ChangeJournal> journal;
  // A dry run, or a state without a data folder, gets no journal; the scope below then holds null
  // and Journaled makes its changes without records.
  if (!state.dataFolder.empty() && state.dryRun == nullptr) {
    journal.emplace(state.dataFolder + kRenameJournalFileName, "untrim");
  }
  // Declared after the journal so that it is destroyed first: the thread's current journal must
  // not point at one that is gone.
  const ChangeJournal::Scope scope(journal ? &*journal : nullptr);
  const auto log = [&state](const std::string& line) { state.StatusLog.AppendLogLine(line); };
  int count = 0;
  const SelectedEntryRules rules{"Run cancelled: the remaining files were not processed.",
                                 EntrySelection::ClearedBeforeStep, ListAfterRun::Reread, false};
  ForEachSelectedEntry(state, host, rules, [&](const SelectedEntry& entry) {
    const std::string folder = options.outputFolder.empty() ? state.SourceFolder : options.outputFolder;
    bool done = false;
    if (entry.kind == ".NDS") {
      // An empty target tells UntrimRom to grow the file in place. Archives cannot use that, so
      // they get `folder`, which falls back to the source folder when no output folder is set.
      const std::string target = options.outputFolder.empty() ? std::string() : JoinPath(folder, entry.name);
      done = UntrimRom(entry.path, entry.name, target, dat, state.StatusLog);
      if (done && !target.empty()) {
        // The untrimmed copy takes the ROM's saves along; the source keeps its own.
        FileGate gate({options.outputFolder}, log);
        FollowSaves({gate, state.dryRun, log}, SavesToFollow(entry.path, true), entry.path, target, SaveMove::Copy);
      }
    } else if (const std::optional<ArchiveKind> kind = ArchiveKindOf(entry.path)) {
      done = UntrimInArchive(state, host, entry, *kind, folder, dat);
    } else {
      state.StatusLog.AppendLogLine("Not untrimmed: " + entry.name + " is neither a ROM nor an archive");
    }
    count += done ? 1 : 0;
  });
  state.StatusLog.AppendLogLine("Untrimmed " + std::to_string(count) + " roms");
  host.YieldPoint();
}

}  // namespace kelvra
