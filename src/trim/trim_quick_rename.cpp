#include "rom/nds_rom.h"
#include "state/name_builder.h"
#include "state/save_follow.h"
#include "trim/trim_run.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {

void TrimRun::QuickRenamePlainRom() {
  RomRecord rom = OpenRom(CurrentPath);
  const std::string key = RomKey(*rom);
  CloseRom(rom);

  const ReleaseDatabase& database = state_.ReleaseDatabase;
  if (!database.HasRelease(key)) {
    Log("No details found in release list, skipping rename...");
    return;
  }
  // GetNewName never yields a separator, so the new name stays in the source folder.
  const std::string newPath = JoinPath(state_.SourceFolder, GetNewName(database, options_, key));
  if (newPath == CurrentPath) {
    Log("File already correctly named, skipping rename...");
    return;
  }

  const std::string save = ResolveIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  const bool hasSave = DiskFileExists(save);
  const std::vector<RomSave> otherSaves = SavesToFollow(saveFinder_, CurrentPath, false);
  const std::string oldPath = CurrentPath;
  const std::string oldName = FileNameOf(CurrentPath);
  const SaveFollow follow{gate_, state_.dryRun, [this](const std::string& line) { Log(line); }};
  if (DryRun* dry = state_.dryRun) {
    // The ROM is read where it is; the trim that follows names it by its present name.
    if (dry->Exists(newPath)) {
      dry->Would("would not rename " + oldName + ": " + FileNameOf(newPath) + " is taken");
      return;
    }
    dry->Would("would rename " + oldName + " to " + FileNameOf(newPath) + (hasSave ? " with its save" : ""));
    dry->Removed(CurrentPath);
    dry->Added(newPath);
    FollowSaves(follow, otherSaves, oldPath, newPath, SaveMove::Rename);
    return;
  }
  if (!gate_.Rename(CurrentPath, newPath)) {
    Log("File unsuccessfully renamed from " + oldName + " to " + newPath);
    if (hasSave) {
      // The save follows its ROM only: it keeps the name that still matches the ROM.
      Log("Save " + FileNameOf(save) + " left under its name, as its ROM was not renamed");
    }
    for (const RomSave& other : otherSaves) {
      Log("Save " + FileNameOf(other.path) + " left under its name, as its ROM was not renamed");
    }
    return;
  }
  CurrentPath = newPath;
  const std::string newSave = WithExtension(newPath, ".SAV");
  // The save's line comes first, so the save is renamed before the ROM's line is written.
  const bool saveRenamed = hasSave && newSave != save && gate_.Rename(save, newSave);
  if (saveRenamed) {
    Log("Save found and renamed.");
  }
  Log("File successfully renamed from " + oldName + " to " + newPath);
  if (hasSave && !saveRenamed && newSave != save) {
    Log("Save " + FileNameOf(save) + " could not be renamed to " + FileNameOf(newSave));
  }
  FollowSaves(follow, otherSaves, oldPath, newPath, SaveMove::Rename);
}

}  // namespace kelvra
