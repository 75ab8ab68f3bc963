#include <algorithm>
#include <cerrno>

#include "archive/archive_digests.h"
#include "archive/seven_zip_archive.h"
#include "archive/zip_archive.h"
#include "rename/output_checks.h"
#include "rename/rename_run.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace kelvra {

namespace {

bool HoldsName(const std::vector<FileDigest>& held, const std::string& name) {
  return std::any_of(held.begin(), held.end(), [&](const FileDigest& d) { return d.name == name; });
}

// A plain file (no link, no folder) at `path` with exactly this content.
bool FileHolds(const std::string& path, const FileDigest& wanted) {
  if (IsLink(path) || IsFolder(path)) {
    return false;
  }
  const auto digest = DigestOfFile(path);
  return digest && digest->size == wanted.size && digest->crc == wanted.crc;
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

bool RenameRun::RepackAsNds(const std::string& destinationFolder) {
  packedContent_.clear();
  const std::string rom = FindRomInScratch();
  if (rom == kNotFound) {
    Log("File repacking unsuccessful, no valid NDS file found.");
    return false;
  }
  const FileDigest digest = RomDigest(rom);
  const std::string target = JoinPath(destinationFolder, digest.name);
  if (PathExists(target)) {
    // Another file of that name is the user's: only one that already is this ROM will do.
    if (!FileHolds(target, digest)) {
      Log("Repacking unsuccessful: " + target +
          " already exists and holds something else, it was left as it was; "
          "the source is kept.");
      return false;
    }
  } else {
    CopyDiskFile(rom, target);
    if (!FileHolds(target, digest)) {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + " as copied; the source is kept.");
      return false;
    }
  }
  packedRom_ = rom;
  packedContent_ = {digest};
  Log("Repacked as NDS file " + target);
  ++RenamedCount_;
  return true;
}

bool RenameRun::RepackAsZip(const std::string& target) {
  packedContent_.clear();
  const std::string rom = FindRomInScratch();
  if (rom == kNotFound) {
    Log("Unsuccessful attempt at repacking Zip file.");
    return false;
  }
  Log("Repacking as Zip file " + target);
  const FileDigest digest = RomDigest(rom);
  // An existing archive is added to, and keeps an entry of the ROM's name that it holds.
  PackZip(target, FolderOf(rom));
  const auto held = ZipEntryDigests(target);
  if (!held || !HoldsDigest(*held, digest)) {
    if (held && HoldsName(*held, digest.name)) {
      Log("Repacking unsuccessful: " + target + " already held another " + digest.name +
          ", which it keeps; the source is kept.");
    } else {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + "; the source is kept.");
    }
    return false;
  }
  packedRom_ = rom;
  packedContent_ = *held;
  Log("Repacked as Zip file " + target);
  ++RenamedCount_;
  return true;
}

bool RenameRun::RepackAsSevenZip(const std::string& target) {
  packedContent_.clear();
  const std::string rom = FindRomInScratch();
  if (rom == kNotFound) {
    Log("Unsuccessful attempt at repacking 7zip file.");
    return false;
  }
  Log("Repacking as 7zip file " + target);
  const FileDigest digest = RomDigest(rom);
  std::optional<std::vector<FileDigest>> held;
  if (PathExists(target) && !SameFile(target, CurrentPath)) {
    // Writing would replace another archive of the user's; one that holds the ROM already will do.
    held = SevenZipEntryDigests(target);
    if (!held || !HoldsDigest(*held, digest)) {
      Log("Repacking unsuccessful: " + target + " already exists and was left as it was; the source is kept.");
      return false;
    }
  } else {
    // Written to a temporary file first: a failure leaves the archive there (the source itself, maybe) as it was.
    PackSevenZip(target, rom);
    held = SevenZipEntryDigests(target);
    if (!held || !HoldsDigest(*held, digest)) {
      Log("Repacking unsuccessful: " + target + " does not hold " + digest.name + "; the source is kept.");
      return false;
    }
  }
  packedRom_ = rom;
  packedContent_ = *held;
  Log("Repacked as 7zip file " + target);
  ++RenamedCount_;
  return true;
}

void RenameRun::DeleteSourceIfHeld(const std::string& target, const std::vector<std::string>& roms,
                                   bool unpackedWhole) {
  const std::string sourceName = FileNameOf(CurrentPath);
  if (!unpackedWhole) {
    Log("Kept " + sourceName + ": not every file in it could be unpacked.");
    return;
  }
  for (const std::string& rom : roms) {
    if (SameFile(rom, packedRom_)) {
      continue;  // checked by the repack
    }
    const auto digest = DigestOfFile(rom);
    if (!digest || !HoldsDigest(packedContent_, *digest)) {
      Log("Kept " + sourceName + ": " + FileNameOf(target) + " does not hold its ROM " + FileNameOf(rom) + ".");
      return;
    }
  }
  DeleteDiskFile(CurrentPath);
}

}  // namespace kelvra
