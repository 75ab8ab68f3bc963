#include <filesystem>
#include <system_error>

#include "archive/unpack_nested_archive.h"
#include "rom/nds_rom.h"
#include "state/name_builder.h"
#include "trim/output_plan.h"
#include "trim/trim_run.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
#include "util/path_names.h"

namespace kelvra {

struct TrimRun::UnpackedRom {
  std::string path;  // in the scratch folder
  std::string key;
  bool wifi = false;
  std::int64_t size = 0;
  std::int64_t trimmed = 0;
  // Transfer to the output folder: decided once per step, before the first transfer. Into
  // the source folder it stays a rename.
  TransferKind transfer = TransferKind::Rename;
};

void TrimRun::TrimInZip() {
  TrimInArchive(ArchiveKind::Zip);
}

void TrimRun::TrimInRar() {
  TrimInArchive(ArchiveKind::Rar);
}

void TrimRun::TrimInSevenZip() {
  TrimInArchive(ArchiveKind::SevenZip);
}

void TrimRun::TrimInArchive(ArchiveKind kind) {
  const std::string& scratch = state_.TempFolder;
  const std::function<void()> yield = [this] { host_.YieldPoint(); };

  ClearFolder(scratch);
  // A RAR archive is unpacked before the line that announces it; a failed 7z unpack shows
  // as a missing ROM.
  const bool unpackBeforeLine = kind == ArchiveKind::Rar;
  if (unpackBeforeLine) {
    UnpackArchive(kind, CurrentPath, scratch, yield);
  }
  Log("Unpacking " + FileNameOf(CurrentPath) + " to temp directory");
  if (!unpackBeforeLine) {
    UnpackArchive(kind, CurrentPath, scratch, yield);
  }
  Log("Unpacked succesfully.");
  UnpackNestedArchive(
      scratch, [&](const std::string& line) { state_.StatusLog.AppendLogLine(line); }, yield);

  UnpackedRom rom;
  rom.path = FindFirstOf({"*.nds", "*.NDS"}, scratch, yield);
  if (rom.path == kNotFound) {
    Log("No NDS file found in archive, skipping");
    return;
  }
  RomRecord record = OpenRom(rom.path);
  rom.key = RomKey(*record);
  rom.wifi = HasWifiBlock(*record);
  rom.trimmed = TrimmedSize(*record);
  CloseRom(record);

  if (!OpensForReadWrite(rom.path)) {
    ThrowIoError("Cannot open " + rom.path + " for writing", EACCES);
  }
  rom.size = FileLength(rom.path);
  if (rom.trimmed < rom.size &&
      !TailIsPadding(rom.path, FileNameOf(rom.path) + " in " + FileNameOf(CurrentPath), rom.trimmed)) {
    ClearFolder(scratch);
    return;
  }
  if (rom.trimmed < rom.size) {
    std::error_code ec;
    std::filesystem::resize_file(ToFsPath(rom.path), static_cast<std::uintmax_t>(rom.trimmed), ec);
    if (ec) {
      ThrowIoError("Cannot cut " + rom.path, ec.value());
    }
  }
  if (options_.UseCustomOutput) {
    rom.transfer = TransferKindFor(options_.CustomOutputPath, rom.path);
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
  ClearFolder(scratch);
}

bool TrimRun::PlacePlain(const UnpackedRom& rom, ArchiveKind kind) {
  const std::string name = FileNameOf(rom.path);
  const OutputPlan plan = PlanOutput(options_);
  const std::string target = JoinPath(plan.TargetFolder(state_.SourceFolder, name), name);
  const bool placed = TransferOutOfScratch(rom.path, target, rom.transfer, ExistingFile::ReplaceWritable);
  if (!placed) {
    Log("Could not move trimmed ROM " + name + " to " + target + ", it was discarded");
    return false;
  }
  const bool showWifi = rom.wifi && kind == ArchiveKind::Zip;
  Log("Unpacked, and trimmed " + name + (showWifi ? "(Has Wifi)" : "") +
      "; Saved : " + MegabyteText(rom.size - rom.trimmed) + " MB");
  return true;
}

bool TrimRun::PlaceQuickRenamed(const UnpackedRom& rom, ArchiveKind kind) {
  const std::string newName = GetNewName(state_.ReleaseDatabase, options_, rom.key);
  const std::string inSource = JoinPath(state_.SourceFolder, newName);

  // The ROM. In the source folder an older file of the new name makes room, but only once
  // the ROM has arrived beside it; in the output folder nothing is deleted.
  const OutputPlan plan = PlanOutput(options_);
  const std::string target = JoinPath(plan.TargetFolder(state_.SourceFolder, newName), newName);
  const bool placed = TransferOutOfScratch(
      rom.path, target, rom.transfer, plan.IntoOutputFolder() ? ExistingFile::Keep : ExistingFile::ReplaceWritable);
  if (!placed) {
    Log("Could not move trimmed ROM " + FileNameOf(rom.path) + " to " + target + ", it was discarded");
  }

  // The archive takes the new name in the source folder, whatever the output options.
  const std::string extension = kind == ArchiveKind::Zip ? ".ZIP" : kind == ArchiveKind::Rar ? ".RAR" : ".7z";
  const std::string newArchive = WithExtension(inSource, extension);
  if (newArchive != CurrentPath && !RenameDiskFile(CurrentPath, newArchive)) {
    Log("Could not rename " + FileNameOf(CurrentPath) + " to " + newArchive);
  }

  // A save file from the archive follows the ROM's new name; an existing save is never
  // replaced.
  const std::string save = FindFirstOf({"*.sav", "*.SAV"}, state_.TempFolder, [this] { host_.YieldPoint(); });
  if (save != kNotFound) {
    const std::string saveTarget = WithExtension(target, ".SAV");
    if (!TransferOutOfScratch(save, saveTarget, rom.transfer, ExistingFile::Keep)) {
      Log("Could not move save " + FileNameOf(save) + " to " + saveTarget);
    }
  }

  if (placed) {
    Log("Unpacked, trimmed and renamed to " + newName + "; Saved : " + MegabyteText(rom.size - rom.trimmed) + " MB");
  }
  return placed;
}

}  // namespace kelvra
