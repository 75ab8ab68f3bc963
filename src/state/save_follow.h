#pragma once
// Saves follow their ROM: every run that copies a ROM or gives it a new name brings its saves
// to the same layout beside the new place, through the run's gate (a different save at the
// target is kept, the source keeps its copy). NAME.sav beside the ROM is left to the steps'
// own lines, which it has always had; `withBeside` adds it where a step had none.

#include <functional>
#include <string>
#include <vector>

#include "rom/rom_saves.h"
#include "state/dry_run.h"
#include "util/file_gate.h"

namespace kelvra {

enum class SaveMove {
  Copy,    // the ROM was copied: so is each save, the source keeps its own
  Rename,  // the ROM was renamed: so is each save (undo takes it back)
};

// The saves of the ROM at `romPath`, NAME.sav beside it included only `withBeside`; found
// through `finder` where a run looks in one folder again and again.
std::vector<RomSave> SavesToFollow(SaveFinder& finder, const std::string& romPath, bool withBeside);
std::vector<RomSave> SavesToFollow(const std::string& romPath, bool withBeside);

// The unpacked save that takes the ROM's "NAME.SAV" name when it comes out of an archive: the
// ROM's own NAME.sav, else the first ".sav" below `scratch` that is in no other layout (a save
// of another name, as an archive may hold); empty when none.
std::string ArchiveSaveOf(const std::string& rom, const std::string& scratch, const std::function<void()>& yield);

struct SaveFollow {
  FileGate& gate;
  DryRun* dry = nullptr;  // in a dry run: each move is told to it, nothing changes
  std::function<void(const std::string&)> log;
};

// Brings each of `saves` (of the ROM at `romPath`) to its place beside the ROM at `romTarget`,
// making a `saves` folder there when needed, with one log line per save. Returns how many
// reached their place (or stood there already).
int FollowSaves(const SaveFollow& follow, const std::vector<RomSave>& saves, const std::string& romPath,
                const std::string& romTarget, SaveMove how);

}  // namespace kelvra
