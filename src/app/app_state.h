#pragma once

#include <cstdint>
#include <string>

#include "app/source_file_list.h"
#include "app/status_log.h"

namespace kelvra {

// The state the main window owns, as one plain object: the window and the batch tool each
// hold one and hand it to the runs.
struct AppState {
  std::string ProgramFolder;  // ends in one separator
  std::string TempFolder;     // ProgramFolder + "TEMP", no trailing separator
  ::kelvra::StatusLog StatusLog;

  std::string SourceFolder;
  ::kelvra::SourceFileList SourceFileList;
  std::string FileTypeMask = kAllFileTypesMask;

  bool QuickRename = false;
  std::int64_t UntrimmedTotal = 0;
  std::int64_t TrimmedTotal = 0;

  // Sets ProgramFolder and TempFolder from the program's folder.
  void SetProgramFolder(const std::string& folder);
};

}  // namespace kelvra
