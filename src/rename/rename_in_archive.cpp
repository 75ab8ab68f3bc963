#include <algorithm>
#include <functional>

#include "archive/archive_entry_checks.h"
#include "archive/rar_volumes.h"
#include "archive/unpack_nested_archive.h"
#include "rename/output_checks.h"
#include "rename/rename_run.h"
#include "rom/nds_rom.h"
#include "state/cancellable_unpack.h"
#include "state/name_builder.h"
#include "state/save_follow.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"
#include "util/text_utils.h"

namespace kelvra {

void RenameRun::RenameInArchive(ArchiveKind kind) {
  const std::string& scratch = state_.TempFolder;
  const std::function<void()> yield = [this] { host_.YieldPoint(); };

  ClearScratchFolder(scratch);
  Log("Extracting archive " + FileNameOf(CurrentPath));
  bool unpackedWhole = false;
  SourceContent content;
  const bool unpacked = UnpackCancellably(state_, host_, CurrentPath, [&](const std::function<void()>& check) {
    // Zip and RAR raise on any entry that fails; the 7z reader only says whether all arrived.
    unpackedWhole = UnpackArchive(kind, CurrentPath, scratch, check);
    // What the source holds, read from it (and from the archive inside it before that is
    // unpacked): only a repack may let the source go, so only a repack asks.
    const bool repacks = options_.RepackAs == RepackChoice::SevenZip || options_.RepackAs == RepackChoice::Zip ||
                         options_.RepackAs == RepackChoice::Nds;
    if (repacks) {
      content = ReadSourceContent(kind, CurrentPath, scratch);
    }
    UnpackNestedArchive(
        scratch, [&](const std::string& line) { state_.StatusLog.AppendLogLine(line); }, check);
  });
  if (!unpacked) {
    return;
  }
  Log("Extracted...");

  const std::string rom = FindFirstOf({"*.nds", "*.NDS"}, scratch, yield);
  if (rom == kNotFound) {
    Log("No valid ROM in archive");
    ClearScratchFolder(scratch);
    return;
  }
  RomRecord record = OpenRom(rom);
  const std::string key = RomKey(*record);
  CloseRom(record);
  const ReleaseDatabase& database = state_.ReleaseDatabase;
  if (!database.HasRelease(key)) {
    Log("No details found in database for this ROM, cannot rename, sorry.");
    ClearScratchFolder(scratch);
    return;
  }

  Deselect();
  const std::string newName = GetNewName(database, options_, key);
  switch (options_.RepackAs) {
    case RepackChoice::DontRepack:
      RenameArchiveItself(kind, newName);
      break;
    case RepackChoice::SevenZip:
    case RepackChoice::Zip:
    case RepackChoice::Nds:
      RepackArchive(kind, rom, newName, unpackedWhole ? Unpacked::Whole : Unpacked::Partly, content);
      break;
    case RepackChoice::None:
      if (kind != ArchiveKind::Rar) {
        NameRomInScratch(rom, newName);
      }
      break;
  }
  Log("");
  ClearScratchFolder(scratch);
}

void RenameRun::RenameArchiveItself(ArchiveKind kind, const std::string& newName) {
  const char* ownExtension = kind == ArchiveKind::Zip ? ".zip" : kind == ArchiveKind::Rar ? ".rar" : ".7z";
  const std::string oldName = FileNameOf(CurrentPath);
  const std::string newArchive = WithExtension(newName, ownExtension);
  if (newArchive == oldName) {
    Log("File " + oldName + " is already correctly named, skipping.");
    return;
  }
  const std::string folder = FolderOf(CurrentPath);
  if (DryRun* dry = state_.dryRun) {
    const std::string target = JoinPath(folder, newArchive);
    if (dry->Exists(target)) {
      dry->Would("would not rename " + oldName + ": " + newArchive + " is taken");
      return;
    }
    dry->Would("would rename " + oldName + " to " + newArchive);
    dry->Removed(CurrentPath);
    dry->Added(target);
    sourceNames_.Added(target);
    return;
  }
  // A volume set is renamed as one: every volume or none.
  const std::vector<std::string> volumes =
      kind == ArchiveKind::Rar ? RarVolumesOf(CurrentPath) : std::vector<std::string>{CurrentPath};
  if (volumes.size() > 1) {
    RenameVolumeSet(volumes, BaseNameOf(newName));
    return;
  }
  const std::string renamed = JoinPath(folder, newArchive);
  if (!gate_.Rename(CurrentPath, renamed)) {
    Log("Could not rename " + oldName + " to " + newArchive + ", the archive keeps its name.");
    return;
  }
  sourceNames_.Added(JoinPath(folder, newArchive));
  Log("Renamed from " + oldName + " to " + newArchive);
  ++RenamedCount_;
}

void RenameRun::RenameVolumeSet(const std::vector<std::string>& volumes, const std::string& newBase) {
  const std::string& first = volumes.front();
  const std::string newFirst = VolumeNameFor(first, first, newBase);
  if (newFirst == FileNameOf(first)) {
    Log("File " + FileNameOf(first) + " is already correctly named, skipping.");
    return;
  }
  if (!RenameVolumes(volumes, newBase)) {
    Log("Could not rename " + FileNameOf(first) + " to " + newFirst + ", the archive keeps its name.");
    Log("Its " + std::to_string(volumes.size()) + " volumes keep their names together.");
    return;
  }
  std::string others;
  for (const std::string& volume : volumes) {
    const std::string renamed = VolumeNameFor(first, volume, newBase);
    sourceNames_.Added(JoinPath(FolderOf(volume), renamed));
    if (volume != first) {
      others += (others.empty() ? "" : ", ") + renamed;
    }
  }
  Log("Renamed from " + FileNameOf(first) + " to " + newFirst);
  Log("Its other volumes were renamed with it: " + others);
  ++RenamedCount_;
}

std::string RenameRun::NameRomInScratch(const std::string& rom, const std::string& newName) {
  if (FileNameOf(rom) == newName) {
    return rom;
  }
  std::string renamed = JoinPath(FolderOf(rom), newName);
  if (RenameDiskFile(rom, renamed)) {
    return renamed;
  }
  Log("Could not name " + FileNameOf(rom) + " " + newName + " in the temp folder, it keeps its name.");
  return rom;
}

std::vector<RomSave> RenameRun::NameZipSavesInScratch(const std::vector<RomSave>& saves, const std::string& rom,
                                                      const std::string& renamedRom) {
  // A zip's entries come out under their bare names, so a saves folder in it would be lost:
  // those saves are placed beside the new archive instead, as the other repacks place every save.
  std::vector<RomSave> folderSaves;
  for (const RomSave& save : saves) {
    if (save.layout == SaveLayout::SavesFolder || save.layout == SaveLayout::SavesFolderNds) {
      folderSaves.push_back(save);
      continue;
    }
    const std::string target = SaveTargetFor(save, rom, renamedRom);
    // A ROM that keeps its name keeps its saves' spelling too.
    if (rom != renamedRom && target != save.path && !RenameDiskFile(save.path, target)) {
      Log("Could not name " + FileNameOf(save.path) + " " + FileNameOf(target) +
          " in the temp folder, the save keeps its name.");
    }
  }
  return folderSaves;
}

std::string RenameRun::NameRomForRepack(ArchiveKind kind, const RepackWrite& repack, const std::string& rom,
                                        const std::string& newName, const std::string& target) {
  // Inside a new archive the ROM takes its new name, from a RAR too, unless that name is no safe
  // entry name; the ROM file the RAR step writes keeps the name it had there.
  if (!repack.packsArchive) {
    return kind != ArchiveKind::Rar ? NameRomInScratch(rom, newName) : rom;
  }
  if (const std::string problem = PackedNameProblem(newName); !problem.empty()) {
    Log("The ROM keeps its name " + FileNameOf(rom) + " inside " + FileNameOf(target) + ": " + newName + " " + problem +
        ".");
    return rom;
  }
  return NameRomInScratch(rom, newName);
}

void RenameRun::RepackArchive(ArchiveKind kind, std::string rom, const std::string& newName, Unpacked unpacked,
                              const SourceContent& content) {
  const RepackWrite& repack = RepackWriteFor(options_.RepackAs);
  const std::string folder = FolderOf(CurrentPath);
  const std::string target = JoinPath(folder, WithExtension(newName, repack.extension));
  // The name that reaches the disk: a RAR's ROM copied out as a ROM file keeps its own name.
  const std::string written = repack.packsArchive ? FileNameOf(target) : newName;
  if ((kind != ArchiveKind::Rar || repack.packsArchive) && !NameFitsFolder(folder, written)) {
    Log("Rename unsuccessful, sorry.  Name = " + written);
    return;
  }
  // Found by the ROM's name as it came out of the archive.
  const std::vector<RomSave> layoutSaves = SavesToFollow(rom, false);
  const std::vector<RomSave> scratchSaves = SavesToFollow(rom, true);
  const std::string unpackedRom = rom;
  rom = NameRomForRepack(kind, repack, rom, newName, target);
  // A zip holds the saves beside its ROM under the ROM's new name; a saves folder comes beside it.
  const std::vector<RomSave> folderSaves = repack.choice == RepackChoice::Zip
                                               ? NameZipSavesInScratch(scratchSaves, unpackedRom, rom)
                                               : std::vector<RomSave>();

  std::vector<std::string> roms = RomFilesBelow(state_.TempFolder);
  if (std::none_of(roms.begin(), roms.end(), [&](const std::string& r) { return SameFile(r, rom); })) {
    roms.push_back(rom);  // found by its mask although its extension is not ".nds"
  }
  // An archive repacked into itself is replaced by one that holds the ROM alone.
  const bool intoItself = repack.replacesArchive && SameFile(CurrentPath, target);
  if (intoItself && (roms.size() > 1 || unpacked != Unpacked::Whole)) {
    Log("Not repacked: " + FileNameOf(CurrentPath) +
        " holds more than one ROM or files that could not be unpacked, which repacking it would lose.");
    return;
  }
  if (intoItself && (!content.saves.empty() || !content.others.empty() || !content.keepReason.empty())) {
    Log("Not repacked: " + FileNameOf(CurrentPath) +
        " holds a save, other files or files that cannot be checked, which repacking it into itself would lose.");
    return;
  }

  const bool packed = Repack(repack, repack.packsArchive ? target : WithTrailingSeparator(folder));
  if (repack.packsArchive) {
    sourceNames_.Added(target);  // written even when it turned out not to hold the ROM
  }
  if (!packed) {
    return;
  }
  const std::string output = repack.packsArchive ? target : JoinPath(folder, FileNameOf(packedRom_));
  sourceNames_.Added(output);
  // The zip repack takes the save along; the others take the ROM alone.
  const std::string placedSave = repack.choice == RepackChoice::Zip ? std::string() : PlaceSave(unpackedRom, output);
  const std::vector<FileDigest> besides =
      PlaceLayoutSaves(repack.choice == RepackChoice::Zip ? folderSaves : layoutSaves, unpackedRom,
                       repack.packsArchive ? JoinPath(folder, newName) : output);
  if (!SameFile(CurrentPath, target)) {
    DeleteSourceIfHeld(output, content, unpacked, placedSave, besides);
  }
}

}  // namespace kelvra
