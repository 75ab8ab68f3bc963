#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "state/dry_run.h"
#include "state/program_folders.h"
#include "state/release_database.h"
#include "state/source_file_list.h"
#include "state/status_log.h"

namespace kelvra {

class DatFile;

// The state the main window owns, as one plain object: the window and the batch tool each
// hold one and hand it to the runs.
struct AppState {
  std::string ProgramFolder;  // ends in one separator
  // Where the program writes (see ProgramFolders); each ends in one separator. A portable
  // copy: all three are ProgramFolder.
  std::string configFolder;
  std::string cacheFolder;
  std::string dataFolder;
  bool installedCopy = false;
  std::string TempFolder;  // cacheFolder + "TEMP", no trailing separator
  ::kelvra::StatusLog StatusLog;

  std::string SourceFolder;
  ::kelvra::SourceFileList SourceFileList;
  std::string FileTypeMask = kAllFileTypesMask;

  // The release database held in memory, and whether a file was loaded into it.
  ::kelvra::ReleaseDatabase ReleaseDatabase;
  bool ReleaseDatabaseLoaded = false;
  // Whether the two renaming commands are enabled: set with ReleaseDatabaseLoaded when the
  // database is loaded, cleared by a failed download even while a database stays loaded.
  // The window binds its commands to it.
  bool RenamingCommandsEnabled = false;

  // The DAT identify and untrim match against: empty when none is chosen. Loaded by
  // ChosenDat (state/chosen_dat.h) on first use, and again when the path changes.
  std::string datPath;
  std::shared_ptr<const DatFile> dat;
  std::string datLoadedFrom;

  bool QuickRename = false;
  // Set for a run that changes nothing: the steps say what they would do there instead.
  ::kelvra::DryRun* dryRun = nullptr;
  // Entries of the last run that failed with an error of their own (each logged, the run went on).
  std::size_t failedEntries = 0;
  std::int64_t UntrimmedTotal = 0;
  std::int64_t TrimmedTotal = 0;
  // How many archives a run may unpack at once (the run's own and those read ahead); 1: one after another.
  std::size_t jobs = 1;

  // Sets the folders of a portable copy in `folder`.
  void SetProgramFolder(const std::string& folder);
  // Sets the folders of the program in `folder` as `folders` place them.
  void SetProgramFolders(const std::string& folder, const ProgramFolders& folders);

  [[nodiscard]] std::string SettingsFilePath() const;         // configFolder + "KELVRA2.INI"
  [[nodiscard]] std::string ReleaseDatabaseFilePath() const;  // configFolder + "NDSRELS.INI"
};

}  // namespace kelvra
