#pragma once
// The archive formats the program reads, named once for every run.

#include <functional>
#include <optional>
#include <string>

namespace kelvra {

class TailCutter;

enum class ArchiveKind { Zip, Rar, SevenZip };

// The kind a file's extension names (".zip", ".rar", ".7z" in any case), or none.
std::optional<ArchiveKind> ArchiveKindOf(const std::string& path);

// Unpacks the archive into `folder` with the reader of its kind: zip entries land under
// their bare names, RAR and 7z entries keep their folders. Zip and RAR raise ArchiveError
// for any entry that fails; the 7z reader drops it instead, so the result says whether
// every entry arrived: always true for zip, false for RAR only when the file could not be
// opened as one (nothing arrived). `yield` runs before each entry and with
// each chunk of every reader, and may raise (UnpackCancelled) to stop the unpack. `cutter`,
// when given, may hold back the tails of the entries it wants (see EntrySink).
bool UnpackArchive(ArchiveKind kind, const std::string& archivePath, const std::string& folder,
                   const std::function<void()>& yield = {}, TailCutter* cutter = nullptr);

}  // namespace kelvra
