#include "rename/name_builder.h"
#include "rename/output_checks.h"
#include "rename/rename_run.h"
#include "rom/nds_rom.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

void RenameRun::RenamePlainRom() {
  Deselect();
  RomRecord rom = OpenRom(CurrentPath);
  const std::string key = RomKey(*rom);
  CloseRom(rom);

  const ReleaseDatabase& database = state_.ReleaseDatabase;
  if (!database.HasRelease(key)) {
    Log("No details found in release database for this rom, sorry");
    return;
  }
  const std::string newName = GetNewName(database, options_, key);
  switch (options_.RepackAs) {
    case 2:
    case 3:
      RenameInPlace(newName);
      break;
    case 0:
    case 1:
      RepackPlainRom(newName);
      break;
    default:
      // No choice made: the ROM is brought into the scratch folder and nothing follows.
      ClearFolder(state_.TempFolder);
      CopyDiskFile(CurrentPath, JoinPath(state_.TempFolder, FileNameOf(CurrentPath)));
      break;
  }
}

void RenameRun::RenameInPlace(const std::string& newName) {
  const std::string& folder = state_.SourceFolder;
  const std::string fileName = FileNameOf(CurrentPath);
  if (fileName == newName) {
    Log("File " + fileName + " is already correctly named, skipping.");
    return;
  }
  // One attempt at a free name; the ".1.NDS" name itself is not tested first.
  std::string name = newName;
  if (DiskFileExists(JoinPath(folder, name))) {
    name = WithExtension(name, ".1.NDS");
  }

  const std::string save = saves_.Resolve(WithExtension(CurrentPath, ".SAV"));
  const bool hasSave = DiskFileExists(save);
  if (hasSave) {
    Log("Found and renamed save file.");
  }
  if (!RenameDiskFile(CurrentPath, JoinPath(folder, name))) {
    Log("Rename unsuccessful, sorry.  Name = " + name);
    if (hasSave) {
      // The save follows its ROM only: it keeps the name that still matches the ROM.
      Log("Save " + FileNameOf(save) + " left under its name, as its ROM was not renamed");
    }
    return;
  }
  Log("Renamed " + fileName + " to " + name);
  ++RenamedCount_;
  if (hasSave) {
    const std::string newSave = JoinPath(folder, WithExtension(name, ".SAV"));
    if (newSave == save) {
      return;
    }
    if (RenameDiskFile(save, newSave)) {
      saves_.Renamed(save, newSave);
    } else {
      Log("Save " + FileNameOf(save) + " could not be renamed to " + FileNameOf(newSave));
    }
  }
}

void RenameRun::RepackPlainRom(const std::string& newName) {
  const std::string target =
      JoinPath(FolderOf(CurrentPath), WithExtension(newName, options_.RepackAs == 0 ? ".7z" : ".zip"));
  if (!NameFitsFolder(FolderOf(target), FileNameOf(target))) {
    Log("Rename unsuccessful, sorry.  Name = " + FileNameOf(target));
    return;
  }
  // The ROM keeps its present name inside the new archive.
  ClearFolder(state_.TempFolder);
  const std::string copy = JoinPath(state_.TempFolder, FileNameOf(CurrentPath));
  CopyDiskFile(CurrentPath, copy);

  const bool packed = options_.RepackAs == 0 ? RepackAsSevenZip(target) : RepackAsZip(target);
  if (packed && UpperText(CurrentPath) != UpperText(target)) {
    DeleteSourceIfHeld(target, {copy}, true);
  }
}

}  // namespace kelvra
