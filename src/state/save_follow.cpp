/*
 * Brings a ROM's saves along when the ROM is copied or renamed. SavesToFollow gathers them;
 * FollowSaves works out a target for each and hands it to FollowOne, which acts through the gate
 * or, in a dry run, leaves it to DryFollow to describe the move. ArchiveSaveOf picks the one save
 * that takes the ROM's name after unpacking.
 */
#include "state/save_follow.h"

#include <algorithm>

#include "util/file_identity.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

// A save's path as the log shows it: from the ROM's folder on when it lies there.
std::string Shown(const std::string& path, const std::string& romFolder) {
  // The trailing separator keeps a sibling folder from matching: with /roms/a, the path
  // /roms/ab/x.sav stays whole, while /roms/a/saves/x.sav shows as saves/x.sav.
  const std::string folder = WithTrailingSeparator(romFolder);
  return path.starts_with(folder) ? path.substr(folder.size()) : path;
}

}  // namespace

std::vector<RomSave> SavesToFollow(const std::string& romPath, bool withBeside) {
  SaveFinder finder;
  return SavesToFollow(finder, romPath, withBeside);
}

std::vector<RomSave> SavesToFollow(SaveFinder& finder, const std::string& romPath, bool withBeside) {
  std::vector<RomSave> saves = finder.Find(romPath);
  if (!withBeside) {
    std::erase_if(saves, [](const RomSave& save) { return save.layout == SaveLayout::Beside; });
  }
  return saves;
}

namespace {

// FollowSaves for one save in a dry run: what the run would do.
bool DryFollow(DryRun& dry, const std::string& save, const std::string& target, const std::string& from,
               const std::string& to, SaveMove how) {
  // A target that is the save itself does not count as taken, as when a rename changes only letter
  // case on a disk that ignores case.
  if (dry.Exists(target) && !SameFile(save, target)) {
    dry.Amend(", keeping its save " + from + " as " + to + " is taken");
    return false;
  }
  dry.Amend((how == SaveMove::Rename ? ", renaming its save " : ", copying its save ") + from + " to " + to);
  // The dry run is told what would go and what would appear, so that later Exists questions can
  // take this move into account; a copy leaves the source in place.
  if (how == SaveMove::Rename) {
    dry.Removed(save);
  }
  dry.Added(target);
  return true;
}

// FollowSaves for one save; whether it reached its place.
bool FollowOne(const SaveFollow& follow, const std::string& save, const std::string& target, const std::string& from,
               const std::string& to, SaveMove how) {
  // Decided before any folder is made, so that a dry run creates none.
  if (follow.dry != nullptr) {
    return DryFollow(*follow.dry, save, target, from, to, how);
  }
  const auto log = [&follow](const std::string& line) {
    // The log is optional here, and calling an empty std::function raises bad_function_call.
    if (follow.log) {
      follow.log(line);
    }
  };
  if (!IsFolder(FolderOf(target))) {
    CreateFolders(FolderOf(target));
  }
  if (how == SaveMove::Rename) {
    const bool renamed = follow.gate.Rename(save, target);
    log(renamed ? "Save " + from + " renamed to " + to
                : "Save " + from + " could not be renamed to " + to + ", it stays under its name");
    return renamed;
  }
  const GateOutcome outcome = follow.gate.Copy(save, target, -1, MayReplace::Identical);
  const char* what = outcome == GateOutcome::Written        ? " copied to "
                     : outcome == GateOutcome::AlreadyThere ? " already at "
                                                            : " not copied to ";
  log("Save " + from + what + target);
  return Reached(outcome);
}

}  // namespace

std::string ArchiveSaveOf(const std::string& rom, const std::string& scratch, const std::function<void()>& yield) {
  const std::vector<RomSave> saves = FindRomSaves(rom);
  for (const RomSave& save : saves) {
    if (save.layout == SaveLayout::Beside) {
      return save.path;
    }
  }
  const std::string first = FindFirstOf({"*.sav", "*.SAV"}, scratch, yield);
  // A save that FindRomSaves lists has a layout of its own to keep, so it must not take the ROM's
  // name as well.
  const bool inLayout =
      std::any_of(saves.begin(), saves.end(), [&](const RomSave& save) { return save.path == first; });
  return first == kNotFound || inLayout ? std::string() : first;
}

int FollowSaves(const SaveFollow& follow, const std::vector<RomSave>& saves, const std::string& romPath,
                const std::string& romTarget, SaveMove how) {
  const std::string sourceFolder = FolderOf(romPath);
  const std::string targetFolder = FolderOf(romTarget);
  int reached = 0;
  for (const RomSave& save : saves) {
    const std::string target = SaveTargetFor(save, romPath, romTarget);
    // A save whose target is its own path counts as reached, with no action and no log line; one
    // that returns false does not stop those after it.
    const bool there = target == save.path || FollowOne(follow, save.path, target, Shown(save.path, sourceFolder),
                                                        Shown(target, targetFolder), how);
    reached += there ? 1 : 0;
  }
  return reached;
}

}  // namespace kelvra
