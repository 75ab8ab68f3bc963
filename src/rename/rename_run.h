#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "rename/folder_index.h"
#include "rename/source_content.h"
#include "rom/rom_saves.h"
#include "state/app_state.h"
#include "state/run_host.h"
#include "state/run_options.h"
#include "util/disk_files.h"
#include "util/file_digest.h"
#include "util/file_gate.h"

namespace kelvra {

// One full rename run over the selected entries of the source list: every ROM gets its
// database name, plain or inside an archive, and is repacked as RepackAs asks. The per-kind
// steps share the run's state: the entry being handled and the count.
class RenameRun {
 public:
  RenameRun(AppState& state, RunHost& host) : state_(state), host_(host) {}

  // Raises on a run-ending error; the summary line is then not written.
  void RenameFiles();

  // Repacking: each finds the ROM in TempFolder by itself, writes the output beside the
  // source, logs and counts. True only when the output now holds that ROM under its name,
  // with its size and checksum; on false nothing is counted and the source must stay.
  // A file already at the output that is not the source being repacked is never replaced.
  bool RepackAsNds(const std::string& destinationFolder);
  bool RepackAsZip(const std::string& target);
  bool RepackAsSevenZip(const std::string& target);

  [[nodiscard]] std::int32_t RenamedCount() const { return RenamedCount_; }
  // After a repack that returned true: what its output holds.
  [[nodiscard]] const std::vector<FileDigest>& PackedContent() const { return packedContent_; }

 private:
  // Whether every file of a source archive arrived in the scratch folder.
  enum class Unpacked { Whole, Partly };

  // What a repack writes for one RepackChoice; the table is in repack.cpp.
  struct RepackWrite {
    RepackChoice choice;
    const char* extension;  // of the output's name beside the source
    const char* fileKind;   // "Repacked as <kind> file <output>"
    const char* noRomLine;  // logged when the scratch folder holds no ROM
    bool packsArchive;      // false: the ROM itself goes into the destination folder
    bool replacesArchive;   // the packer writes a new archive rather than adding to one there
    // Writes `rom` to `target`; the output's content, or nullopt once it has logged why not.
    std::optional<std::vector<FileDigest>> (RenameRun::*write)(const std::string& rom, const FileDigest& digest,
                                                               const std::string& target);
  };
  // Raises std::invalid_argument for a choice that writes nothing.
  static const RepackWrite& RepackWriteFor(RepackChoice choice);
  // The repack skeleton: finds the ROM, writes it as `repack` says, logs and counts. The
  // destination is the archive for a packer, the folder for the ROM itself.
  bool Repack(const RepackWrite& repack, const std::string& destination);
  // For a dry run: what the write would leave, said to the dry run instead of written.
  std::optional<std::vector<FileDigest>> DryWrite(const RepackWrite& repack, const std::string& rom,
                                                  const FileDigest& digest, const std::string& target);
  std::optional<std::vector<FileDigest>> WriteNds(const std::string& rom, const FileDigest& digest,
                                                  const std::string& target);
  std::optional<std::vector<FileDigest>> WriteZip(const std::string& rom, const FileDigest& digest,
                                                  const std::string& target);
  std::optional<std::vector<FileDigest>> WriteSevenZip(const std::string& rom, const FileDigest& digest,
                                                       const std::string& target);

  void RenamePlainRom();
  void RenameInArchive(ArchiveKind kind);

  // Steps of the plain-ROM step by RepackAs.
  void RenameInPlace(const std::string& newName);
  // RenameInPlace's rename in a dry run, to `name`; false when it would be refused.
  bool DryRenameInPlace(const std::string& name, bool hasSave);
  // Whether a file holds `path` now, or would in a dry run.
  [[nodiscard]] bool TakenNow(const std::string& path) const {
    return state_.dryRun != nullptr ? state_.dryRun->Exists(path) : DiskFileExists(path);
  }
  void RepackPlainRom(const std::string& newName);
  // Steps of the archive steps by RepackAs.
  void RenameArchiveItself(ArchiveKind kind, const std::string& newName);
  // The volumes of a RAR set under `newBase`, all of them or none; logs and counts.
  void RenameVolumeSet(const std::vector<std::string>& volumes, const std::string& newBase);
  void RepackArchive(ArchiveKind kind, std::string rom, const std::string& newName, Unpacked unpacked,
                     const SourceContent& content);
  // After a repack that takes the ROM alone: the source's save (ArchiveSaveOf the unpacked
  // `rom`) beside `output` as its ".SAV", never over another file. The path it is held at, or
  // the empty text.
  std::string PlaceSave(const std::string& rom, const std::string& output);
  // The ROM in the scratch folder under its new name; its path, renamed or not.
  std::string NameRomInScratch(const std::string& rom, const std::string& newName);
  // Before a repack of an archive's ROM: NameRomInScratch where the name will stand, or `rom`.
  std::string NameRomForRepack(ArchiveKind kind, const RepackWrite& repack, const std::string& rom,
                               const std::string& newName, const std::string& target);
  // Before a zip repack: the unpacked `rom`'s `saves` beside it in the scratch folder take the
  // name of `renamedRom` in their layouts; those in a saves folder are returned, to be placed.
  std::vector<RomSave> NameZipSavesInScratch(const std::vector<RomSave>& saves, const std::string& rom,
                                             const std::string& renamedRom);

  // Deletes the source after a repack that returned true, when nothing of it failed to
  // unpack, nothing in `content` says it must stay, the output holds every ROM and every other
  // file of it and every save is in the output or at `placedSave`; otherwise keeps it and
  // says why. True when the source was deleted.
  // `besides`: the files placed beside the output (saves in their layouts), which count as held.
  bool DeleteSourceIfHeld(const std::string& target, const SourceContent& content, Unpacked unpacked,
                          const std::string& placedSave = {}, const std::vector<FileDigest>& besides = {});
  // After a repack that takes the ROM alone: the archive's saves in the layouts beyond NAME.sav
  // (`saves`, of the unpacked ROM `rom`) copied beside the ROM named `romTarget`; the digests of
  // those that are there (or would be, in a dry run).
  std::vector<FileDigest> PlaceLayoutSaves(const std::vector<RomSave>& saves, const std::string& rom,
                                           const std::string& romTarget);
  // After a plain ROM was repacked and deleted: its save beside the source takes the name of
  // the output, never over another file.
  void MovePlainRomSave(const std::string& save, const std::string& output);

  std::string FindRomInScratch();
  // The ROM's digest; raises IoError when it cannot be read.
  static FileDigest RomDigest(const std::string& rom);
  void Deselect();
  void Log(const std::string& line) { state_.StatusLog.AppendLogLine(line); }

  AppState& state_;
  RunHost& host_;
  RunOptions options_;       // read afresh for each entry
  FolderIndex sourceNames_;  // the source folder's names, kept up to date by the run
  SaveFinder saveFinder_;    // the source folder's saves, listed once for the run
  std::size_t currentIndex_ = 0;
  std::string CurrentPath;        // the source path of the entry being handled
  bool sourceReadWrite_ = false;  // a plain ROM passed DiskFileExists as its header was read
  std::int32_t RenamedCount_ = 0;
  std::string packedRom_;  // the ROM the last repack packed
  std::vector<FileDigest> packedContent_;
  // Every deletion of a user's file goes through it, each with its line.
  FileGate gate_{{}, [this](const std::string& line) { Log(line); }};
};

inline void RenameFiles(AppState& state, RunHost& host) {
  RenameRun(state, host).RenameFiles();
}

}  // namespace kelvra
