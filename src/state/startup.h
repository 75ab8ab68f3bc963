#pragma once
// The start-up steps the window and the batch tool share. Each front end calls them in its
// own order, between steps of its own.

#include <memory>
#include <string>

#include "state/app_state.h"
#include "state/ini_file.h"

namespace kelvra {

struct StartupRules {
  // Log lines for what start-up found or made; the batch tool prints nothing at start-up.
  bool logSteps = false;
  // A scratch folder that cannot be made raises; otherwise the runs meet it later.
  bool scratchFolderRequired = true;
  // A dry run writes nothing, not even the XDG folders of an installed copy.
  bool writesNothing = false;
};

class ProgramStartup {
 public:
  ProgramStartup(AppState& state, StartupRules rules) : state_(state), rules_(rules) {}

  // ProgramFolder and TempFolder from `folder`, or from the executable's folder when empty.
  void SetProgramFolder(const std::string& folder);
  // The program folder's settings file.
  [[nodiscard]] std::unique_ptr<IniFile> OpenSettings() const;
  // Creates TempFolder when it cannot be opened ("Created temp folder").
  void MakeScratchFolder();
  // Loads the program folder's release database ("Found release database, renamer
  // enabled"); true when loaded. Raises IoError when it is there but cannot be read.
  bool LoadReleaseDatabase();
  // Empties TempFolder of what an interrupted run left, unless another run holds it now
  // ("Temp folder in use by another Kelvra run, not emptied").
  void EmptyScratchFolder();
  // Finishes or rolls back what a killed run left half done, from the change journal in the
  // data folder; each step is a log line, also where start-up otherwise logs nothing.
  void RecoverUnfinishedChanges();

 private:
  void Log(const std::string& line);

  AppState& state_;
  StartupRules rules_;
};

}  // namespace kelvra
