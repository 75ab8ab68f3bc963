#include <algorithm>

#include "archive/archive_entry_checks.h"
#include "rename/output_checks.h"
#include "rename/rename_run.h"
#include "rom/nds_rom.h"
#include "state/name_builder.h"
#include "state/save_follow.h"
#include "util/disk_files.h"
#include "util/file_digest.h"
#include "util/file_head.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"
#include "util/text_utils.h"

namespace kelvra {

void RenameRun::RenamePlainRom() {
  Deselect();
  // Only the header makes the key: one open reads it and tells whether the file may be renamed.
  const FileHead head = ReadFileHead(CurrentPath, kHeaderSize);
  NDS_RomRecType rom;
  if (head.bytes.size() == kHeaderSize) {
    std::copy(head.bytes.begin(), head.bytes.end(), rom.header.begin());
  }
  const std::string key = RomKey(rom);
  sourceReadWrite_ = head.readWrite;

  const ReleaseDatabase& database = state_.ReleaseDatabase;
  if (!database.HasRelease(key)) {
    Log("No details found in release database for this rom, sorry");
    return;
  }
  const std::string newName = GetNewName(database, options_, key);
  switch (options_.RepackAs) {
    case RepackChoice::Nds:
    case RepackChoice::DontRepack:
      RenameInPlace(newName);
      break;
    case RepackChoice::SevenZip:
    case RepackChoice::Zip:
      RepackPlainRom(newName);
      break;
    case RepackChoice::None:
      // No choice made: the ROM is brought into the scratch folder and nothing follows.
      ClearScratchFolder(state_.TempFolder);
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
  // One attempt at a free name; the ".1.NDS" name itself is not tested first. A name that
  // reaches the ROM itself (another spelling, on a file system that ignores case) is no
  // collision: the rename then changes the spelling.
  std::string name = newName;
  const std::string taken = JoinPath(folder, name);
  if (sourceNames_.MayHold(taken) && TakenNow(taken) && !SameFile(CurrentPath, taken)) {
    name = WithExtension(name, ".1.NDS");
  }

  const auto foundSave = sourceNames_.FindIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  const std::string save = foundSave.value_or(std::string());
  const bool hasSave = foundSave && DiskFileExists(save);
  const std::vector<RomSave> otherSaves = SavesToFollow(saveFinder_, CurrentPath, false);
  const SaveFollow follow{gate_, state_.dryRun, [this](const std::string& line) { Log(line); }};
  if (state_.dryRun != nullptr) {
    if (DryRenameInPlace(name, hasSave)) {
      FollowSaves(follow, otherSaves, CurrentPath, JoinPath(folder, name), SaveMove::Rename);
    }
    return;
  }
  // The read-write test, made as the header was read; the gate asks again.
  const std::string renamed = JoinPath(folder, name);
  if (!sourceReadWrite_ || !gate_.Rename(CurrentPath, renamed)) {
    Log("Rename unsuccessful, sorry.  Name = " + name);
    if (hasSave) {
      // The save follows its ROM only: it keeps the name that still matches the ROM.
      Log("Save " + FileNameOf(save) + " left under its name, as its ROM was not renamed");
    }
    for (const RomSave& other : otherSaves) {
      Log("Save " + FileNameOf(other.path) + " left under its name, as its ROM was not renamed");
    }
    return;
  }
  ++RenamedCount_;
  sourceNames_.Added(JoinPath(folder, name));
  const std::string newSave = JoinPath(folder, WithExtension(name, ".SAV"));
  // The save's line comes before the ROM's, so the save is renamed first.
  const bool saveRenamed = hasSave && newSave != save && gate_.Rename(save, newSave);
  if (saveRenamed) {
    sourceNames_.Added(newSave);
    Log("Found and renamed save file.");
  }
  Log("Renamed " + fileName + " to " + name);
  if (hasSave && !saveRenamed && newSave != save) {
    Log("Save " + FileNameOf(save) + " could not be renamed to " + FileNameOf(newSave));
  }
  FollowSaves(follow, otherSaves, CurrentPath, renamed, SaveMove::Rename);
}

bool RenameRun::DryRenameInPlace(const std::string& name, bool hasSave) {
  DryRun& dry = *state_.dryRun;
  const std::string fileName = FileNameOf(CurrentPath);
  const std::string target = JoinPath(state_.SourceFolder, name);
  // The rename would be refused as the real one is: a source we may not write, a name taken.
  if (!sourceReadWrite_ || (dry.Exists(target) && !SameFile(CurrentPath, target))) {
    dry.Would("would not rename " + fileName + ": " + (sourceReadWrite_ ? name + " is taken" : "it is read-only"));
    return false;
  }
  dry.Would("would rename " + fileName + " to " + name + (hasSave ? " with its save" : ""));
  dry.Removed(CurrentPath);
  dry.Added(target);
  sourceNames_.Added(target);
  return true;
}

void RenameRun::RepackPlainRom(const std::string& newName) {
  const RepackWrite& repack = RepackWriteFor(options_.RepackAs);
  const std::string target = JoinPath(FolderOf(CurrentPath), WithExtension(newName, repack.extension));
  if (!NameFitsFolder(FolderOf(target), FileNameOf(target))) {
    Log("Rename unsuccessful, sorry.  Name = " + FileNameOf(target));
    return;
  }
  ClearScratchFolder(state_.TempFolder);
  std::string copy = JoinPath(state_.TempFolder, FileNameOf(CurrentPath));
  CopyDiskFile(CurrentPath, copy);
  // Inside the archive the ROM takes its new name too, unless that name is no safe entry name;
  // a copy the repack will not find as a ROM keeps its name, and the repack says so.
  if (FindRomInScratch() == copy) {
    if (const std::string problem = PackedNameProblem(newName); problem.empty()) {
      copy = NameRomInScratch(copy, newName);
    } else {
      Log("The ROM keeps its name " + FileNameOf(CurrentPath) + " inside " + FileNameOf(target) + ": " + newName + " " +
          problem + ".");
    }
  }

  const auto foundSave = sourceNames_.FindIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  const std::vector<RomSave> otherSaves = SavesToFollow(saveFinder_, CurrentPath, false);
  const bool packed = Repack(repack, target);
  sourceNames_.Added(target);
  if (packed && !SameFile(CurrentPath, target)) {
    SourceContent content;
    if (auto digest = DigestOfFile(copy)) {
      content.roms.push_back(std::move(*digest));
    } else {
      content.keepReason = "Kept " + FileNameOf(CurrentPath) + ": its copy could not be read back.";
    }
    // The save follows its ROM to the new name once the ROM lives only there.
    if (DeleteSourceIfHeld(target, content, Unpacked::Whole)) {
      if (foundSave && DiskFileExists(*foundSave)) {
        MovePlainRomSave(*foundSave, target);
      }
      // The ROM's new name, as the saves beside an archive are named after the ROM in it.
      const SaveFollow follow{gate_, state_.dryRun, [this](const std::string& line) { Log(line); }};
      FollowSaves(follow, otherSaves, CurrentPath, JoinPath(FolderOf(target), newName), SaveMove::Rename);
    }
  }
}

}  // namespace kelvra
