#pragma once
// Each kind of run over a small real collection, killed (SIGKILL) right after each record it
// writes to the change journal, then any command: whatever the user had must still be there,
// nothing of ours left, TEMP usable, and the same run must then go through.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra::test {

// The folders of one run: below `base` the ROMs, an output folder, a DAT, and a folder beside
// them that no run is given; the program folder (with TEMP) below `programBase`.
struct CrashPlace {
  CrashPlace(const std::string& base, const std::string& programBase) : dir(base), programDir(programBase) {}
  TempDir dir;
  TempDir programDir;
  std::string prog = programDir.Folder("prog");
  std::string src = dir.Folder("src");
  std::string out = dir.Folder("out");
  std::string outside = dir.Folder("outside");
  std::string dat = dir / "games.dat";
  [[nodiscard]] std::string Src(const std::string& name) const { return src + "/" + name; }
  [[nodiscard]] std::string Journal() const { return prog + "/rename-journal.jsonl"; }
};

struct CrashRunKind {
  const char* label;
  std::function<void(const CrashPlace&)> write;                    // the collection
  std::function<std::vector<std::string>(const CrashPlace&)> run;  // the words after --program-folder
  std::function<void(const CrashPlace&)> earlier = {};             // a run made before, as undo needs
};

const std::vector<CrashRunKind>& CrashRunKinds();

// Runs `kind` whole to count its journal records, then, for each N of them (every `step`th from
// the first, and the last), killed after record N in fresh folders, then any command, then the
// run again, checking the folders after each. The number of records.
std::size_t KillAfterEachRecord(const CrashRunKind& kind, const std::string& base, const std::string& programBase,
                                std::size_t step = 1);

}  // namespace kelvra::test
