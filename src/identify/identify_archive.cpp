/*
 * Unpacks one archive into a scratch folder, nested archive included, and passes the first ROM
 * found there to IdentifyRomFile. Failures are reported as a JSON object when output.jsonLine is
 * set, otherwise as log lines.
 */
#include "identify/identify_archive.h"

#include "archive/archive_error.h"
#include "archive/archive_kind.h"
#include "archive/unpack_nested_archive.h"
#include "identify/identify_rom.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

namespace kelvra {

void IdentifyArchiveFile(const std::string& path, const std::string& name, const std::string& tempFolder,
                         const ReleaseDatabase* database, StatusLog& log, const std::function<void()>& yield,
                         const IdentifyOutput& output) {
  // A file whose kind is not recognized is tried as 7z.
  const ArchiveKind kind = ArchiveKindOf(path).value_or(ArchiveKind::SevenZip);
  MakeScratchFolder(tempFolder);
  // Leftovers must go before unpacking, or the search below could find a ROM from an earlier
  // archive.
  ClearScratchFolder(tempFolder);
  try {
    UnpackArchive(kind, path, tempFolder, yield);
    UnpackNestedArchive(
        tempFolder, [&](const std::string& line) { log.AppendLogLine(line); }, yield);
  } catch (const ArchiveError& e) {
    if (output.jsonLine) {
      output.jsonLine(ErrorJson({path, {}}, e.what()));
      ClearScratchFolder(tempFolder);
      return;
    }
    log.AppendLogLine("Identify : " + name);
    log.AppendLogLine(std::string("  ") + e.what());
    ClearScratchFolder(tempFolder);
    return;
  }
  const std::string rom = FindFirstOf({"*.nds", "*.NDS"}, tempFolder, yield);
  if (rom == kNotFound && output.jsonLine) {
    output.jsonLine(ErrorJson({path, {}}, "No NDS file found in archive"));
  } else if (rom == kNotFound) {
    log.AppendLogLine("Identify : " + name);
    log.AppendLogLine("  No NDS file found in archive");
  } else {
    // Cuts the folder and one separator off: with the folder "/tmp/x", "/tmp/x/a/game.nds" becomes
    // "a/game.nds".
    const std::string inside = rom.substr(WithoutTrailingSeparator(tempFolder).size() + 1);
    IdentifyRomFile(rom, name + " (" + inside + ")", database, log, output, {path, inside});
  }
  // Comes last because IdentifyRomFile reads the ROM from this folder.
  ClearScratchFolder(tempFolder);
}

}  // namespace kelvra
