#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "archive/archive_digests.h"
#include "archive/archive_entry_checks.h"
#include "archive/name_encoding.h"
#include "archive/rar_volumes.h"
#include "archive/seven_zip_archive.h"
#include "archive/zip_archive.h"
#include "rename/output_checks.h"
#include "rename/rename_run.h"
#include "state/save_follow.h"
#include "util/change_journal.h"
#include "util/disk_files.h"
#include "util/file_copy.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"
#include "util/temp_file.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

// Raised by the packers' check when the user cancels: the packing stops between two chunks.
struct PackCancelled {};

// What the packers call between the chunks they write: window events run, and a cancel stops them.
std::function<void()> PackCheck(RunHost& host) {
  return [&host] {
    host.YieldPoint();
    if (host.CancelRequested()) {
      throw PackCancelled{};
    }
  };
}

bool HoldsName(const std::vector<FileDigest>& held, const std::string& name) {
  return std::any_of(held.begin(), held.end(), [&](const FileDigest& d) { return d.name == name; });
}

// The ROM as an archive's entry names it: a name that is not UTF-8 is stored as Latin-1.
FileDigest AsEntry(const FileDigest& digest) {
  return {EntryNameFor(digest.name), digest.size, digest.crc};
}

// A plain file (no link, no folder) at `path` with exactly this content.
bool FileHolds(const std::string& path, const FileDigest& wanted) {
  if (IsLink(path) || IsFolder(path)) {
    return false;
  }
  const auto digest = DigestOfFile(path);
  return digest && digest->size == wanted.size && digest->crc == wanted.crc;
}

// What the source brought into the scratch folder beside the ROM: its unpacked files, or the
// plain ROM's copy. Before that the folder held its marker alone, which is Kelvra's and never
// goes into an archive; links, folders and hidden files are not packed either.
std::vector<std::string> SourceFilesBeside(const std::string& rom) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(FolderOf(rom)), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = FromFsPath(it->path().filename());
    std::error_code typeError;
    if (fs::is_regular_file(it->symlink_status(typeError)) && !name.starts_with(".") && name != kScratchMarkerName) {
      files.push_back(FromFsPath(it->path()));
    }
  }
  if (ec) {
    ThrowIoError("Cannot list " + FolderOf(rom), ec.value());
  }
  return files;
}

}  // namespace

std::string RenameRun::FindRomInScratch() {
  return FindFirstOf({"*.nds", "*.NDS"}, state_.TempFolder, [this] { host_.YieldPoint(); });
}

FileDigest RenameRun::RomDigest(const std::string& rom) {
  auto digest = DigestOfFile(rom);
  if (!digest) {
    ThrowIoError("Cannot read " + rom, EIO);
  }
  return *digest;
}

const RenameRun::RepackWrite& RenameRun::RepackWriteFor(RepackChoice choice) {
  static constexpr RepackWrite kWrites[] = {
      {.choice = RepackChoice::SevenZip,
       .extension = ".7z",
       .fileKind = "7zip",
       .noRomLine = "Unsuccessful attempt at repacking 7zip file.",
       .packsArchive = true,
       .replacesArchive = true,
       .write = &RenameRun::WriteSevenZip},
      {.choice = RepackChoice::Zip,
       .extension = ".zip",
       .fileKind = "Zip",
       .noRomLine = "Unsuccessful attempt at repacking Zip file.",
       .packsArchive = true,
       .replacesArchive = false,
       .write = &RenameRun::WriteZip},
      {.choice = RepackChoice::Nds,
       .extension = ".nds",
       .fileKind = "NDS",
       .noRomLine = "File repacking unsuccessful, no valid NDS file found.",
       .packsArchive = false,
       .replacesArchive = false,
       .write = &RenameRun::WriteNds},
  };
  for (const RepackWrite& write : kWrites) {
    if (write.choice == choice) {
      return write;
    }
  }
  throw std::invalid_argument("this RepackAs writes nothing");
}

bool RenameRun::RepackAsNds(const std::string& destinationFolder) {
  return Repack(RepackWriteFor(RepackChoice::Nds), destinationFolder);
}

bool RenameRun::RepackAsZip(const std::string& target) {
  return Repack(RepackWriteFor(RepackChoice::Zip), target);
}

bool RenameRun::RepackAsSevenZip(const std::string& target) {
  return Repack(RepackWriteFor(RepackChoice::SevenZip), target);
}

bool RenameRun::Repack(const RepackWrite& repack, const std::string& destination) {
  packedContent_.clear();
  const std::string rom = FindRomInScratch();
  if (rom == kNotFound) {
    Log(repack.noRomLine);
    return false;
  }
  if (repack.packsArchive) {
    Log(std::string("Repacking as ") + repack.fileKind + " file " + destination);
  }
  const FileDigest digest = RomDigest(rom);
  const std::string target = repack.packsArchive ? destination : JoinPath(destination, digest.name);
  std::optional<std::vector<FileDigest>> held;
  bool cancelled = false;
  Journaled(Repacking(CurrentPath, target), [&] {
    try {
      held =
          state_.dryRun != nullptr ? DryWrite(repack, rom, digest, target) : (this->*repack.write)(rom, digest, target);
    } catch (const PackCancelled&) {
      cancelled = true;
    }
    return held.has_value();
  });
  if (cancelled) {
    // The packer's temporary went with it; the source and the output's folder are as they were.
    ClearScratchFolder(state_.TempFolder);
    Log("Repacking cancelled: " + FileNameOf(CurrentPath) + " was left as it was");
    return false;
  }
  if (!held) {
    return false;
  }
  packedRom_ = rom;
  packedContent_ = std::move(*held);
  Log(std::string("Repacked as ") + repack.fileKind + " file " + target);
  ++RenamedCount_;
  return true;
}

std::optional<std::vector<FileDigest>> RenameRun::WriteNds(const std::string& rom, const FileDigest& digest,
                                                           const std::string& target) {
  if (PathExists(target)) {
    // Another file of that name is the user's: only one that already is this ROM will do.
    if (!FileHolds(target, digest)) {
      Log("Repacking unsuccessful: " + target +
          " already exists and holds something else, it was left as it was; "
          "the source is kept.");
      return std::nullopt;
    }
  } else {
    CopyDiskFile(rom, target);
    if (!FileHolds(target, digest)) {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + " as copied; the source is kept.");
      return std::nullopt;
    }
  }
  return std::vector<FileDigest>{digest};
}

std::optional<std::vector<FileDigest>> RenameRun::WriteZip(const std::string& rom, const FileDigest& digest,
                                                           const std::string& target) {
  const FileDigest inside = AsEntry(digest);
  // An existing archive is added to, and keeps an entry of the ROM's name that it holds.
  PackZip(target, SourceFilesBeside(rom), PackCheck(host_));
  auto held = ZipEntryDigests(target);
  if (!held || !HoldsDigest(*held, inside)) {
    if (held && HoldsName(*held, inside.name)) {
      Log("Repacking unsuccessful: " + target + " already held another " + digest.name +
          ", which it keeps; the source is kept.");
    } else {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + "; the source is kept.");
    }
    return std::nullopt;
  }
  return held;
}

std::optional<std::vector<FileDigest>> RenameRun::WriteSevenZip(const std::string& rom, const FileDigest& digest,
                                                                const std::string& target) {
  const FileDigest inside = AsEntry(digest);
  std::optional<std::vector<FileDigest>> held;
  if (PathExists(target) && !SameFile(target, CurrentPath)) {
    // Writing would replace another archive of the user's; one that holds the ROM already will do.
    held = SevenZipEntryDigests(target);
    if (!held || !HoldsDigest(*held, inside)) {
      Log("Repacking unsuccessful: " + target + " already exists and was left as it was; the source is kept.");
      return std::nullopt;
    }
  } else {
    // Written to a temporary file first: a failure leaves the archive there (the source itself, maybe) as it was.
    PackSevenZip(target, rom, PackCheck(host_));
    held = SevenZipEntryDigests(target);
    if (!held || !HoldsDigest(*held, inside)) {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + "; the source is kept.");
      return std::nullopt;
    }
  }
  return held;
}

std::optional<std::vector<FileDigest>> RenameRun::DryWrite(const RepackWrite& repack, const std::string& rom,
                                                           const FileDigest& digest, const std::string& target) {
  DryRun& dry = *state_.dryRun;
  const std::string what = "would repack " + FileNameOf(CurrentPath) + " as " + FileNameOf(target);
  if (dry.Exists(target) && !SameFile(target, CurrentPath)) {
    // The writers keep another file of that name; only one that holds this ROM already will do.
    dry.Would(what + ", if " + FileNameOf(target) + " (there already) holds it");
    return std::nullopt;
  }
  dry.Would(what);
  dry.Added(target);
  // What the packer would put in: a zip takes what came from the source, the others the ROM alone.
  std::vector<FileDigest> held{digest};
  if (repack.choice == RepackChoice::Zip) {
    for (const std::string& other : SourceFilesBeside(rom)) {
      if (!SameFile(other, rom)) {
        if (const auto d = DigestOfFile(other)) {
          held.push_back(*d);
        }
      }
    }
  }
  return held;
}

std::string RenameRun::PlaceSave(const std::string& rom, const std::string& output) {
  std::string save = ArchiveSaveOf(rom, state_.TempFolder, [this] { host_.YieldPoint(); });
  if (save.empty()) {
    return {};
  }
  const auto digest = DigestOfFile(save);
  std::string target = WithExtension(output, ".SAV");
  if (!digest) {
    return {};
  }
  if (PathExists(target)) {
    if (FileHolds(target, {FileNameOf(target), digest->size, digest->crc})) {
      return target;
    }
    Log("Save " + digest->name + " not placed: " + FileNameOf(target) + " already exists beside " + FileNameOf(output) +
        ".");
    return {};
  }
  if (DryRun* dry = state_.dryRun) {
    dry->Amend(", placing its save beside it as " + FileNameOf(target));
    dry->Added(target);
    return save;  // the bytes the real run would place
  }
  // Copied under a name of our own, then renamed into place only where the name is free.
  TempFileGuard temp = TempFileGuard::Beside(target);
  CopyFileBytes(save, temp.Path(), -1, target);
  if (!temp.ClaimName(target)) {
    Log("Save " + digest->name + " not placed: " + FileNameOf(target) + " could not be written.");
    return {};
  }
  sourceNames_.Added(target);
  Log("Save " + digest->name + " placed beside " + FileNameOf(output) + " as " + FileNameOf(target));
  return target;
}

std::vector<FileDigest> RenameRun::PlaceLayoutSaves(const std::vector<RomSave>& saves, const std::string& rom,
                                                    const std::string& romTarget) {
  std::vector<FileDigest> placed;
  const SaveFollow follow{gate_, state_.dryRun, [this](const std::string& line) { Log(line); }};
  for (const RomSave& save : saves) {
    // Digested before the move: the scratch copy holds the bytes that reach the target.
    auto digest = DigestOfFile(save.path);
    if (FollowSaves(follow, {save}, rom, romTarget, SaveMove::Copy) == 1 && digest) {
      sourceNames_.Added(SaveTargetFor(save, rom, romTarget));
      placed.push_back(std::move(*digest));
    }
  }
  return placed;
}

bool RenameRun::DeleteSourceIfHeld(const std::string& target, const SourceContent& content, Unpacked unpacked,
                                   const std::string& placedSave, const std::vector<FileDigest>& besides) {
  const std::string sourceName = FileNameOf(CurrentPath);
  if (unpacked != Unpacked::Whole) {
    Log("Kept " + sourceName + ": not every file in it could be unpacked.");
    return false;
  }
  if (!content.keepReason.empty()) {
    Log(content.keepReason);
    return false;
  }
  for (const FileDigest& rom : content.roms) {
    if (!HoldsBytes(packedContent_, rom)) {
      Log("Kept " + sourceName + ": " + FileNameOf(target) + " does not hold its ROM " + FileNameOf(rom.name) + ".");
      return false;
    }
  }
  // A readme, an emulator save or a patch is the user's as much as the ROM.
  for (const FileDigest& other : content.others) {
    if (!HoldsBytes(packedContent_, other) && !HoldsBytes(besides, other)) {
      Log("Kept " + sourceName + ": " + FileNameOf(target) + " does not hold its file " + BareEntryName(other.name) +
          ".");
      return false;
    }
  }
  const auto placed = placedSave.empty() ? std::nullopt : DigestOfFile(placedSave);
  for (const FileDigest& save : content.saves) {
    const bool beside = placed && placed->size == save.size && placed->crc == save.crc;
    if (!beside && !HoldsBytes(packedContent_, save) && !HoldsBytes(besides, save)) {
      Log("Kept " + sourceName + ": its save " + FileNameOf(save.name) + " is neither in " + FileNameOf(target) +
          " nor beside it.");
      return false;
    }
  }
  // A RAR volume set goes as one, and only when every volume may go.
  const std::vector<std::string> volumes = RarVolumesOf(CurrentPath);
  if (!std::all_of(volumes.begin(), volumes.end(), [](const std::string& v) { return DiskFileExists(v); })) {
    Log("Kept " + sourceName + ": not every volume of it can be deleted.");
    return false;
  }
  if (DryRun* dry = state_.dryRun) {
    dry->Amend(", deleting " + sourceName);
    for (const std::string& volume : volumes) {
      dry->Removed(volume);
    }
    return true;
  }
  bool deleted = false;
  for (const std::string& volume : volumes) {
    // Another spelling of the target's name is the target itself: nothing to delete or journal.
    if (SameFile(volume, target)) {
      continue;
    }
    deleted = gate_.Delete(volume, "everything it held is in " + FileNameOf(target), target) || deleted;
  }
  return deleted;
}

void RenameRun::MovePlainRomSave(const std::string& save, const std::string& output) {
  const std::string target = WithExtension(output, ".SAV");
  if (save == target) {
    return;
  }
  if (DryRun* dry = state_.dryRun) {
    if (dry->Exists(target) && !SameFile(save, target)) {
      dry->Amend(", keeping its save " + FileNameOf(save) + " as " + FileNameOf(target) + " is taken");
      return;
    }
    dry->Amend(", renaming its save to " + FileNameOf(target));
    dry->Removed(save);
    dry->Added(target);
    return;
  }
  if (!gate_.Rename(save, target)) {
    Log("Save " + FileNameOf(save) + " could not be renamed to " + FileNameOf(target));
    return;
  }
  sourceNames_.Added(target);
  Log("Save " + FileNameOf(save) + " renamed to " + FileNameOf(target));
}

}  // namespace kelvra
