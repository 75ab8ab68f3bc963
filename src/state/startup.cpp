#include "state/startup.h"

#include "state/program_folders.h"
#include "state/release_database_startup.h"
#include "state/rename_journal.h"
#include "util/change_journal.h"
#include "util/executable_folder.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/scratch_folder.h"
#include "util/scratch_lock.h"

namespace kelvra {

void ProgramStartup::SetProgramFolder(const std::string& folder) {
  const std::string program = folder.empty() ? ExecutableFolder() : folder;
  state_.SetProgramFolders(program, ChooseProgramFolders(program, rules_.writesNothing ? MissingFolders::LeaveMissing
                                                                                       : MissingFolders::Create));
  if (state_.installedCopy) {
    Log("Installed copy: settings and release database in " + state_.configFolder);
    Log("Temp folder in " + state_.cacheFolder);
    Log("Pictures and rename journal in " + state_.dataFolder);
  }
}

std::unique_ptr<IniFile> ProgramStartup::OpenSettings() const {
  return std::make_unique<IniFile>(state_.SettingsFilePath());
}

void ProgramStartup::MakeScratchFolder() {
  if (FolderCanBeOpened(state_.TempFolder)) {
    return;
  }
  if (rules_.scratchFolderRequired) {
    kelvra::MakeScratchFolder(state_.TempFolder);
  } else {
    try {
      kelvra::MakeScratchFolder(state_.TempFolder);
    } catch (const IoError&) {
      // Reported by nothing but the line below; the runs meet the missing folder later.
    }
  }
  Log("Created temp folder");
}

bool ProgramStartup::LoadReleaseDatabase() {
  return rules_.logSteps ? StartUpReleaseDatabase(state_) : LoadProgramReleaseDatabase(state_);
}

void ProgramStartup::EmptyScratchFolder() {
  if (!FolderCanBeOpened(state_.TempFolder)) {
    return;
  }
  // Files left by an interrupted run go; a run of another instance keeps its files.
  const auto lock = ScratchFolderLock::TryAcquire(state_.cacheFolder);
  if (!lock) {
    Log("Temp folder in use by another Kelvra run, not emptied");
    return;
  }
  try {
    ClearScratchFolder(state_.TempFolder);
  } catch (const IoError& e) {
    Log(e.what());  // a folder that is not ours stays as it is; the runs refuse it too
  }
}

void ProgramStartup::RecoverUnfinishedChanges() {
  if (state_.dataFolder.empty()) {
    return;
  }
  const auto log = [this](const std::string& line) { state_.StatusLog.AppendLogLine(line); };
  try {
    kelvra::RecoverUnfinishedChanges(state_.dataFolder + kRenameJournalFileName, log);
  } catch (const IoError& e) {
    log(e.what());  // the runs meet the journal that cannot be written as they begin
  }
}

void ProgramStartup::Log(const std::string& line) {
  if (rules_.logSteps) {
    state_.StatusLog.AppendLogLine(line);
  }
}

}  // namespace kelvra
