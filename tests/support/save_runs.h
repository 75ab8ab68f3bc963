#pragma once
// One ROM with a save in every layout DS players keep, and the runs that move or name it:
// the table and its checks, run on any file system (a temporary folder, the exFAT card).

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra::test {

using Tree = std::map<std::string, std::string>;  // path below a folder -> bytes

Tree TreeOf(const std::string& root);
// TreeOf, and every file entry of each zip and 7z in it that is not in `old` as "ARCHIVE!ENTRY",
// unpacked by the 7z tool into `unpacked`.
Tree TreeWithEntries(const std::string& root, const Tree& old, const TempDir& unpacked);
// The paths that hold exactly `bytes`.
std::set<std::string> Holding(const Tree& tree, const std::string& bytes);

// The five layouts of one ROM, "roms/a.nds", each with bytes of its own.
inline constexpr std::array<const char*, 5> kSaveLayouts = {"roms/a.sav", "roms/a.nds.sav", "roms/a.dsv",
                                                            "roms/saves/a.sav", "roms/saves/a.nds.sav"};
std::string LayoutSaveBytes(std::size_t layout);

struct SaveRunCase {
  std::string name;
  std::vector<std::string> args;              // "ROMS" and "OUT" stand for the folders
  std::vector<std::set<std::string>> places;  // by layout: where its bytes are after the run
  bool undo = false;                          // a rename run: undo puts every save back
  std::string saveLine = {};                  // how the log's line of NAME.sav starts; empty: no line
  bool trimmedRom = false;                    // the ROM is trimmed already (an untrim's source)
};

void PrintTo(const SaveRunCase& run, std::ostream* out);
// Each trim mode, quick rename, each repack choice and untrim.
std::vector<SaveRunCase> SaveRunCases();

// Which saves the ROM has before the run.
enum class SaveSet { EveryLayout, NameSavAlone };

// Where a case's folders go: below `base` (the system's temporary folder when empty), the
// program folder with its scratch folder below `programBase` when that is given.
struct SaveRunPlace {
  std::string base;
  std::string programBase;
};

// A folder of its own holding "prog" with the release database (unless it lies elsewhere),
// "roms" with the ROM, its saves and another game's, and "out".
class SaveRunFolders {
 public:
  explicit SaveRunFolders(const SaveRunPlace& place = {}, SaveSet saves = SaveSet::EveryLayout,
                          bool trimmedRom = false);
  [[nodiscard]] BatchResult Batch(const std::vector<std::string>& args) const;
  // Every save's bytes where `places` says and nowhere else, and the other game's save as it was.
  void ExpectSavesAt(const std::vector<std::set<std::string>>& places, const std::string& out) const;

  TempDir dir;
  std::optional<TempDir> programDir;
  std::string prog;
  std::string roms;
  SaveSet saves;
};

// Runs the case in fresh folders, checks every file, then undo where it undoes.
void CheckSaveRun(const SaveRunCase& run, const SaveRunPlace& place, SaveSet saves);

// An archive holding a ROM with a save in each layout an archive keeps, through a run.
struct ArchiveSaveRun {
  std::string name;
  std::vector<std::string> args;            // "ROMS" and "OUT" stand for the folders
  std::vector<std::string> places;          // of a.sav, a.dsv and saves/a.sav
  std::vector<std::string> rarPlaces = {};  // a RAR's ROM repacked as a ROM file keeps its own name; empty: `places`
  std::string romAt = {};                   // where the ROM's bytes are after the run; empty: not looked at
  bool trimmedRom = false;                  // the archive holds a trimmed ROM (an untrim's source)
  bool undo = false;                        // undo gives the archive its name back
};
std::vector<ArchiveSaveRun> ArchiveSaveRuns();
void CheckArchiveSaveRun(ArchiveKind kind, const ArchiveSaveRun& run, const SaveRunPlace& place);

}  // namespace kelvra::test
