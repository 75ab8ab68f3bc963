#include <algorithm>
#include <cerrno>
#include <optional>

#include <unistd.h>

#include "archive/rar_volumes.h"
#include "archive/unpack_nested_archive.h"
#include "rom/nds_rom.h"
#include "rom/trim_verdict.h"
#include "state/cancellable_unpack.h"
#include "state/name_builder.h"
#include "state/save_follow.h"
#include "trim/output_plan.h"
#include "trim/rom_tail_cutter.h"
#include "trim/trim_run.h"
#include "util/disk_files.h"
#include "util/file_io.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

namespace kelvra {

struct TrimRun::UnpackedRom {
  std::string path;  // in the scratch folder
  std::string key;
  bool wifi = false;
  std::int64_t size = 0;
  std::int64_t trimmed = 0;  // never beyond size: an image already trimmed saves nothing
  bool validHeader = false;  // only a real ROM may replace a file at its target
  // Transfer to the output folder: decided once per step, before the first transfer. Into
  // the source folder it stays a rename.
  Transfer transfer = Transfer::Rename;
};

void TrimRun::TrimInArchive(ArchiveKind kind) {
  const std::string& scratch = state_.TempFolder;
  const std::function<void()> yield = [this] { host_.YieldPoint(); };

  ClearScratchFolder(scratch);
  // The ROM the step cuts never has its tail written.
  RomTailCutter cutter(options_.paddingCheck);
  bool whole = true;
  const bool unpacked = UnpackCancellably(state_, host_, CurrentPath, [&](const std::function<void()>& check) {
    // A RAR archive is unpacked before the line that announces it.
    const bool unpackBeforeLine = kind == ArchiveKind::Rar;
    if (unpackBeforeLine) {
      whole = UnpackArchive(kind, CurrentPath, scratch, check, &cutter);
    }
    Log("Unpacking " + FileNameOf(CurrentPath) + " to temp directory");
    if (!unpackBeforeLine) {
      whole = UnpackArchive(kind, CurrentPath, scratch, check, &cutter);
    }
    if (!whole) {
      // The 7z reader drops what it cannot read, and a RAR that cannot be opened adds
      // nothing: what is left of such an archive is not used.
      return;
    }
    Log("Unpacked succesfully.");
    UnpackNestedArchive(
        scratch, [&](const std::string& line) { state_.StatusLog.AppendLogLine(line); }, check, &cutter);
  });
  if (!unpacked) {
    return;
  }
  if (!whole) {
    Log(FileNameOf(CurrentPath) + " could not be unpacked, skipping");
    ++state_.failedEntries;
    ClearScratchFolder(scratch);
    return;
  }

  UnpackedRom rom;
  rom.path = FindFirstOf(kRomMasks, scratch, yield);
  if (rom.path == kNotFound) {
    Log("No NDS file found in archive, skipping");
    return;
  }
  if (!CutUnpackedRom(rom, cutter)) {
    ClearScratchFolder(scratch);
    return;
  }
  if (options_.UseCustomOutput) {
    rom.transfer = SameFileSystem(options_.CustomOutputPath, rom.path) ? Transfer::Rename : Transfer::Copy;
  }

  const bool placed = state_.QuickRename ? PlaceQuickRenamed(rom, kind) : PlacePlain(rom, kind);
  if (placed) {
    // Only a ROM that reached its place counts, and only a cut one adds to the totals.
    if (rom.trimmed < rom.size) {
      state_.UntrimmedTotal += rom.size;
      state_.TrimmedTotal += rom.trimmed;
    }
    ++TrimmedCount_;
  }
  ClearScratchFolder(scratch);
}

bool TrimRun::CutUnpackedRom(UnpackedRom& rom, const RomTailCutter& cutter) {
  // One opening for the header, the sizes and the cut.
  UniqueFd file = UniqueFd::Open(rom.path, {.access = FileAccess::ReadWrite, .nonBlocking = true});
  if (!file.IsOpen()) {
    ThrowIoError("Cannot open " + rom.path + " for writing", errno);
  }
  // A ROM unpacked without its tail counts at its full size; its tail was checked on the way.
  const std::optional<std::int64_t> heldBack = cutter.HeldBackSize(rom.path);
  rom.size = heldBack ? *heldBack : FileLengthOf(file);
  if (rom.size < 0) {
    ThrowIoError("Cannot read " + rom.path, EIO);
  }
  const UnpackedRomFacts facts = ReadUnpackedRomFacts(file, rom.path, rom.size);
  rom.key = facts.key;
  rom.wifi = facts.wifi;
  rom.validHeader = facts.validHeader;
  rom.trimmed = facts.trimmed;
  // A ROM unpacked without its tail had its tail checked on the way.
  const TrimVerdict verdict = JudgeTrim({rom.size, rom.trimmed, facts.extentsEnd, rom.validHeader},
                                        {InvalidHeaderRule::KeepWhole, options_.paddingCheck && !heldBack},
                                        [&file, &rom] { return CheckFilePadding(file, rom.path, rom.trimmed); });
  rom.trimmed = verdict.trimmed;
  switch (verdict.kind) {
    case TrimVerdictKind::NotDsRom:
      // Nothing to cut and no DS header: a stray file named .nds, not a ROM to place.
      Log(FileNameOf(rom.path) + " in " + FileNameOf(CurrentPath) + " is not a Nintendo DS ROM, skipping");
      return false;
    case TrimVerdictKind::AlreadyTrimmed:
    case TrimVerdictKind::KeptWhole:
      return true;
    case TrimVerdictKind::NoValidHeader:
    case TrimVerdictKind::HeaderNamesMore:
      Log(RefusalLine(verdict, FileNameOf(rom.path)));
      return false;
    case TrimVerdictKind::DataInTail:
      Log(RefusalLine(verdict, FileNameOf(rom.path) + " in " + FileNameOf(CurrentPath)));
      return false;
    case TrimVerdictKind::WouldCut:
      break;
  }
  if (::ftruncate(file.Get(), static_cast<off_t>(rom.trimmed)) != 0) {
    ThrowIoError("Cannot cut " + rom.path, errno);
  }
  file.Close(rom.path);
  return true;
}

bool TrimRun::PlacePlain(const UnpackedRom& rom, ArchiveKind kind) {
  const std::string name = FileNameOf(rom.path);
  const OutputPlan plan = PlanOutput(options_);
  if (DryRun* dry = state_.dryRun) {
    dry->Would("would trim " + name + " from " + FileNameOf(CurrentPath) + ": " + MegabyteText(rom.size) + " MB → " +
               MegabyteText(rom.trimmed) + " MB into " + DryTargetFolder(plan, name));
    FollowOtherSaves(rom.path, JoinPath(DryTargetFolder(plan, name), name), true);
    return true;
  }
  const std::string target = JoinPath(plan.TargetFolder(state_.SourceFolder, name), name);
  if (!rom.validHeader && PathExists(target)) {
    Log(NotPlacedLine(name, target));
    return false;
  }
  // The same ROM there (an earlier trim of it) gives way; a different file stays.
  const bool placed = Reached(gate_.Place(rom.path, target, rom.transfer, MayReplace::SameRom));
  if (!placed) {
    Log("Could not move trimmed ROM " + name + " to " + target + ", it was discarded");
    return false;
  }
  // The archive's saves come out with its ROM.
  FollowOtherSaves(rom.path, target, true);
  const bool showWifi = rom.wifi && kind == ArchiveKind::Zip;
  Log("Unpacked, and trimmed " + name + (showWifi ? "(Has Wifi)" : "") +
      "; Saved : " + MegabyteText(rom.size - rom.trimmed) + " MB");
  return true;
}

void TrimRun::DryPlaceQuickRenamed(const UnpackedRom& rom, const OutputPlan& plan, const std::string& newName,
                                   const std::string& newArchive) {
  DryRun* dry = state_.dryRun;
  dry->Would("would trim " + FileNameOf(rom.path) + " from " + FileNameOf(CurrentPath) + ": " + MegabyteText(rom.size) +
             " MB → " + MegabyteText(rom.trimmed) + " MB as " + JoinPath(DryTargetFolder(plan, newName), newName));
  if (newArchive != CurrentPath) {
    dry->Amend(dry->Exists(newArchive) ? ", keeping the archive's name"
                                       : ", renaming the archive to " + FileNameOf(newArchive));
  }
}

bool TrimRun::PlaceQuickRenamed(const UnpackedRom& rom, ArchiveKind kind) {
  const std::string newName = GetNewName(state_.ReleaseDatabase, options_, rom.key);
  const std::string inSource = JoinPath(state_.SourceFolder, newName);

  // The ROM. In the source folder an older file of the new name makes room, but only once
  // the ROM has arrived beside it; in the output folder nothing is deleted.
  const OutputPlan plan = PlanOutput(options_);
  const std::string extension = kind == ArchiveKind::Zip ? ".ZIP" : kind == ArchiveKind::Rar ? ".RAR" : ".7z";
  const std::string newArchive = WithExtension(inSource, extension);
  if (state_.dryRun != nullptr) {
    DryPlaceQuickRenamed(rom, plan, newName, newArchive);
    return true;
  }
  const std::string target = JoinPath(plan.TargetFolder(state_.SourceFolder, newName), newName);
  const bool keptOff = !rom.validHeader && PathExists(target);
  bool placed = false;
  if (keptOff) {
    Log(NotPlacedLine(FileNameOf(rom.path), target));
  } else {
    const bool mayReplace = !plan.IntoOutputFolder() && rom.validHeader;
    placed =
        Reached(gate_.Place(rom.path, target, rom.transfer, mayReplace ? MayReplace::SameRom : MayReplace::Identical));
    if (!placed) {
      Log("Could not move trimmed ROM " + FileNameOf(rom.path) + " to " + target + ", it was discarded");
    }
  }

  // The archive takes the new name in the source folder, whatever the output options.
  // A RAR volume set takes the new name as one: every volume or none.
  const std::vector<std::string> volumes =
      kind == ArchiveKind::Rar ? RarVolumesOf(CurrentPath) : std::vector<std::string>{CurrentPath};
  if (volumes.size() > 1) {
    const bool named = VolumeNameFor(CurrentPath, CurrentPath, BaseNameOf(newName)) == FileNameOf(CurrentPath);
    if (!named && !RenameVolumes(volumes, BaseNameOf(newName))) {
      Log("Could not rename " + FileNameOf(CurrentPath) + " and its other volumes to " + BaseNameOf(newName));
    }
  } else if (newArchive != CurrentPath && !gate_.Rename(CurrentPath, newArchive)) {
    Log("Could not rename " + FileNameOf(CurrentPath) + " to " + newArchive);
  }

  // A save file from the archive follows the ROM's new name; an existing save is never
  // replaced.
  const std::string save = ArchiveSaveOf(rom.path, state_.TempFolder, [this] { host_.YieldPoint(); });
  if (!save.empty()) {
    const std::string saveTarget = WithExtension(target, ".SAV");
    if (!Reached(gate_.Place(save, saveTarget, rom.transfer, MayReplace::Identical))) {
      Log("Could not move save " + FileNameOf(save) + " to " + saveTarget);
    }
  }

  if (placed) {
    FollowOtherSaves(rom.path, target);
  }
  if (placed) {
    Log("Unpacked, trimmed and renamed to " + newName + "; Saved : " + MegabyteText(rom.size - rom.trimmed) + " MB");
  }
  return placed;
}

}  // namespace kelvra
