/*
 * Converts saves between the raw image and DeSmuME's form, writing the result beside the input.
 * ConvertSelectedSaves walks the selected entries and passes their saves to ConvertSave, which
 * inspects the file, refuses what it cannot convert and places the result through a FileGate.
 * Going to raw copies the leading bytes; going to DeSmuME builds the whole file in memory and then
 * in a temporary file.
 */
#include "state/save_convert.h"

#include "state/selected_entries.h"
#include "util/file_gate.h"
#include "util/file_io.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/temp_file.h"
#include "util/text_utils.h"
#include "util/unique_fd.h"

namespace kelvra {
namespace {

// The problems of a save, joined for one line.
std::string Joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) {
    text += (text.empty() ? "" : "; ") + problem;
  }
  return text;
}

// Writes the raw save at `path` with DeSmuME's footer to a file of our own beside `target`
// and hands it to the gate.
GateOutcome PlaceWithFooter(FileGate& gate, const std::string& path, const std::string& target, std::int64_t size) {
  const UniqueFd source = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false});
  int error = 0;
  std::string bytes = ReadAll(source, error);
  // The length must still be the one ConvertSave got from the inspection, otherwise the footer
  // would be made for a size the bytes before it do not have.
  if (!source.IsOpen() || error != 0 || static_cast<std::int64_t>(bytes.size()) != size) {
    ThrowIoError("Cannot read " + path, error);
  }
  bytes += MakeDesmumeFooter(static_cast<std::uint32_t>(size));
  TempFileGuard temp = TempFileGuard::Beside(target);
  if (const int failed = WriteAll(temp.Descriptor(), bytes.data(), bytes.size()); failed != 0) {
    ThrowIoError("Cannot write " + target, failed);
  }
  const GateOutcome outcome = gate.Place(temp.Path(), target, Transfer::Rename, MayReplace::Identical);
  // Only a written outcome has moved the temporary file to its place; in the other cases it stays
  // in the guard's charge.
  if (outcome == GateOutcome::Written) {
    temp.Keep();
  }
  return outcome;
}

}  // namespace

std::string ConvertedSaveName(const std::string& path, SaveFormat to) {
  if (to == SaveFormat::Raw) {
    return WithExtension(path, ".sav");
  }
  std::string stem = WithExtension(path, "");
  // Compared in upper case, so letter case does not matter: Game.nds.sav gives the stem Game.nds
  // and then Game, while Game.sav gives Game at once.
  if (UpperText(FileNameOf(path)).ends_with(".NDS.SAV")) {
    stem = WithExtension(stem, "");
  }
  return stem + ".dsv";
}

bool ConvertSave(const std::string& path, SaveFormat to, const std::function<void(const std::string&)>& log) {
  const std::string name = FileNameOf(path);
  const auto facts = InspectSaveFile(path);
  if (!facts) {
    log("Not converted: " + name + " is not a file that can be read");
    return false;
  }
  // Tested before the problems, so a save already in the wanted format is reported as that even
  // when it has problems.
  if (facts->format == to) {
    log("Not converted: " + name + " is a " + SaveFormatText(to) + " save already");
    return false;
  }
  if (!facts->problems.empty()) {
    log("Not converted: " + name + ": " + Joined(facts->problems) + "; file left unchanged");
    return false;
  }
  const std::string target = ConvertedSaveName(path, to);
  FileGate gate({FolderOf(path)}, log);
  // To raw: the bytes the game wrote, before DeSmuME's padding and footer.
  const GateOutcome outcome = to == SaveFormat::Raw ? gate.Copy(path, target, facts->rawSize, MayReplace::Identical)
                                                    : PlaceWithFooter(gate, path, target, facts->rawSize);
  if (!Reached(outcome)) {
    log("Not converted: " + name + ": " + FileNameOf(target) + " was left as it was");
    return false;
  }
  // Reached but not written means an identical file stood there already, which counts as success:
  // converting the same save twice returns true both times.
  log((outcome == GateOutcome::Written ? "Converted " : "Already converted: ") + name + " to " + FileNameOf(target) +
      " (" + SaveFormatText(to) + ", " + std::to_string(facts->rawSize) + " bytes of save)");
  return true;
}

void ConvertSelectedSaves(AppState& state, RunHost& host, SaveFormat to) {
  const auto log = [&state](const std::string& line) { state.StatusLog.AppendLogLine(line); };
  log(std::string("Converting saves to ") + SaveFormatText(to));
  int converted = 0;
  const SelectedEntryRules rules{"Run cancelled: the remaining files were not processed.",
                                 EntrySelection::ClearedBeforeStep, ListAfterRun::Reread, false};
  ForEachSelectedEntry(state, host, rules, [&](const SelectedEntry& entry) {
    // ForEachSelectedEntry hands over the extension in upper case with its dot, so .sav and .Sav
    // match here too.
    if (entry.kind == ".SAV" || entry.kind == ".DSV") {
      converted += ConvertSave(entry.path, to, log) ? 1 : 0;
      return;
    }
    if (entry.kind != ".NDS") {
      log("Not converted: the saves in " + entry.name + " stay as they are in the archive");
      return;
    }
    const std::vector<RomSave> saves = FindRomSaves(entry.path);
    if (saves.empty()) {
      log("No save found for " + entry.name);
    }
    for (const RomSave& save : saves) {
      // A save already in the format asked for is what the user wants: nothing to say twice.
      if (save.format != to) {
        converted += ConvertSave(save.path, to, log) ? 1 : 0;
      }
    }
  });
  // Logged after a cancelled run as well, since ForEachSelectedEntry then returns normally; saves
  // found already converted are in the count.
  log("Converted " + std::to_string(converted) + " saves");
}

}  // namespace kelvra
