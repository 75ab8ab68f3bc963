#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvra {

class TailCutter;

// Unpacks every entry directly into `targetFolder` under its bare name (no folders are
// created; a later entry of the same name replaces an earlier one). Raises ArchiveError,
// naming the archive, when it is missing or damaged, or holds an entry that must not be
// written: an unusable name, a link, an encrypted entry, 2 GiB or more, more than the
// free space, or more than the bounds of UnpackBudget. `yield` runs before each entry and
// with each chunk, and may raise to stop. `cutter`, when given, may hold back the tails of
// the entries it wants (see EntrySink).
void UnpackZip(const std::string& archivePath, const std::string& targetFolder, const std::function<void()>& yield = {},
               TailCutter* cutter = nullptr);

// Adds exactly the ordinary files `files` (paths; each entry takes the file's bare name) to the
// zip at `archivePath`. An existing archive keeps its entries, and a file whose name it already
// holds is not added. The archive is written to a temporary file and renamed over the target
// only when complete. Raises ArchiveError, also for a listed path that is a link, no ordinary
// file or the archive itself. `check` runs before each chunk is written and may raise to stop:
// the temporary file is then removed and the archive at `archivePath`, if any, is as it was.
void PackZip(const std::string& archivePath, const std::vector<std::string>& files,
             const std::function<void()>& check = {});

}  // namespace kelvra
