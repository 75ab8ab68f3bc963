#pragma once

#include <functional>
#include <string>

namespace kelvra {

class TailCutter;

// Unpacks every entry below `targetFolder`, keeping stored folders. An archive that cannot
// be read adds nothing, and an entry that fails is not kept; the result says whether every
// entry arrived, and callers may ignore it. Raises ArchiveError for entries that must not be
// written at all: absolute names, "..", links, 2 GiB or more, more than the free space, more
// than the bounds of UnpackBudget. `yield` runs before each entry and with each chunk, and
// may raise to stop. `cutter`, when given, may hold back the tails of the entries it wants
// (see EntrySink).
bool UnpackSevenZip(const std::string& archivePath, const std::string& targetFolder,
                    const std::function<void()>& yield = {}, TailCutter* cutter = nullptr);

// Writes a new 7z archive at `archivePath` holding the one file under its bare name (LZMA,
// level 5). An existing archive is replaced only when the new one is complete. Raises
// ArchiveError. `check` runs before each chunk is written and may raise to stop: the
// temporary file is then removed and the archive at `archivePath`, if any, is as it was.
void PackSevenZip(const std::string& archivePath, const std::string& filePath, const std::function<void()>& check = {});

}  // namespace kelvra
