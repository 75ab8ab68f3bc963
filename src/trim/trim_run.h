#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_kind.h"
#include "rom/rom_saves.h"
#include "rom/trim_verdict.h"
#include "state/app_state.h"
#include "state/run_host.h"
#include "state/run_options.h"
#include "trim/output_plan.h"
#include "util/file_gate.h"
#include "util/unique_fd.h"

namespace kelvra {

class RomTailCutter;

// One trim run over the selected entries of the source list. The per-kind steps share the
// run's state: the entry being handled and the counters.
class TrimRun {
 public:
  TrimRun(AppState& state, RunHost& host) : state_(state), host_(host) {}

  // Raises on a run-ending error; the entries after the failing one keep their selection.
  void TrimFiles();

  [[nodiscard]] std::int32_t TrimmedCount() const { return TrimmedCount_; }

 private:
  void TrimPlainRom();
  // The plain ROM's sizes and header, read in one opening; nullopt when it cannot be read.
  struct RomFacts;
  // nullopt with `reason` set when the ROM cannot be opened for the step (`forCut`: in place).
  [[nodiscard]] std::optional<RomFacts> ReadRomFacts(bool forCut, std::string& reason) const;
  // Writes the trimmed ROM where `plan` says; a ROM that needs no cut is only copied.
  void WriteTrimmedRom(RomFacts& rom, const OutputPlan& plan);
  // WriteTrimmedRom in a dry run: what it would write, and where the saves would go.
  void DryTrim(const RomFacts& rom, const OutputPlan& plan);
  // The line for a ROM the verdict refuses to cut, named `name` in it.
  static std::string RefusalLine(const TrimVerdict& verdict, const std::string& name);
  void CopyUntrimmedRom(const OutputPlan& plan);
  void QuickRenamePlainRom();
  struct UnpackedRom;  // the ROM one archive step found, after its cut
  // The archive step, for every kind: it reads CurrentPath and leaves it unchanged.
  void TrimInArchive(ArchiveKind kind);
  // Reads the unpacked ROM's facts and cuts it, all through one opening; false (with a line)
  // when it must not be cut, as its header names data beyond its used size, or when it is no
  // DS ROM at all and is not placed. `cutter` tells whether the unpack left its tail out.
  bool CutUnpackedRom(UnpackedRom& rom, const RomTailCutter& cutter);
  // The line for a file from an archive whose header is no ROM's, kept off a file at `target`.
  static std::string NotPlacedLine(const std::string& name, const std::string& target) {
    return "Not placed: " + name + " from the archive has no valid DS header checksum and " + target +
           " already exists; both were left as they were";
  }
  // Tables of plain and quick-rename placement; each logs its own lines and returns
  // whether the ROM reached its place.
  bool PlacePlain(const UnpackedRom& rom, ArchiveKind kind);
  // PlaceQuickRenamed in a dry run: what it would do.
  void DryPlaceQuickRenamed(const UnpackedRom& rom, const OutputPlan& plan, const std::string& newName,
                            const std::string& newArchive);
  bool PlaceQuickRenamed(const UnpackedRom& rom, ArchiveKind kind);

  void Log(const std::string& line) { state_.StatusLog.AppendLogLine(line); }
  // For a dry run: the folder `plan` puts the ROM in, made by nothing.
  [[nodiscard]] std::string DryTargetFolder(const OutputPlan& plan, const std::string& romName) const;
  // Copies the save file that belongs to CurrentPath, when there is one, to `target`; a
  // different save already there is kept.
  void CopySaveFile(const std::string& target);
  // Copies the saves of the ROM at `source` in the layouts beyond NAME.sav (`withBeside`: that
  // too) to the same layouts beside its `copy`; in a dry run, says so.
  void FollowOtherSaves(const std::string& source, const std::string& copy, bool withBeside = false);

  AppState& state_;
  RunHost& host_;
  RunOptions options_;  // read afresh for each entry
  // Every file of the user's that the run writes goes through it; its folders follow options_.
  FileGate gate_{{}, [this](const std::string& line) { Log(line); }};
  std::string CurrentPath;
  std::int32_t TrimmedCount_ = 0;
  SaveFinder saveFinder_;  // the source folder's saves, listed once for the run
};

inline void TrimFiles(AppState& state, RunHost& host) {
  TrimRun(state, host).TrimFiles();
}

}  // namespace kelvra
