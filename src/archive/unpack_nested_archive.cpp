#include "archive/unpack_nested_archive.h"

#include "archive/archive_error.h"
#include "archive/archive_kind.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/path_names.h"

namespace kelvra {

void UnpackNestedArchive(const std::string& tempFolder, const std::function<void(const std::string&)>& logLine,
                         const std::function<void()>& yield, TailCutter* cutter) {
  const std::string found = FindFirstOf({"*.zip", "*.ZIP", "*.rar", "*.RAR", "*.7z", "*.7Z"}, tempFolder, yield);
  if (found == kNotFound) {
    return;
  }
  // The search matches an archive extension anywhere in a name: "notes.zip.txt" or
  // "game.7z.nds" is found but is no archive, and stays where it is with the archive's files.
  const std::optional<ArchiveKind> kind = ArchiveKindOf(found);
  if (!kind) {
    return;
  }
  logLine("Found archive " + FileNameOf(found) + " in archive, unpacking it now.");
  try {
    if (!UnpackArchive(*kind, found, tempFolder, yield, cutter)) {
      logLine("Not every file in " + FileNameOf(found) + " could be unpacked.");
    }
  } catch (const ArchiveError& error) {
    // The outer archive is still whole: what the inner one holds is kept there.
    logLine(std::string("Could not unpack ") + FileNameOf(found) + ": " + error.what());
  }
  DeleteDiskFile(found);
}

}  // namespace kelvra
