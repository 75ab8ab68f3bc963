#include "archive/unpack_nested_archive.h"

#include "archive/easy_unrar.h"
#include "archive/seven_zip_archive.h"
#include "archive/zip_archive.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

void UnpackNestedArchive(const std::string& tempFolder, const std::function<void(const std::string&)>& logLine,
                         const std::function<void()>& yield) {
  const std::string found = FindFirstOf({"*.zip", "*.ZIP", "*.rar", "*.RAR", "*.7z", "*.7Z"}, tempFolder, yield);
  if (found == kNotFound) {
    return;
  }
  logLine("Found archive " + FileNameOf(found) + " in archive, unpacking it now.");
  // The kind comes from the path below the scratch folder: where the program lives must
  // not decide how an inner archive is read.
  const std::string shown = WithoutTrailingSeparator(tempFolder);
  const std::string below = found.size() > shown.size() ? found.substr(shown.size()) : found;
  const std::string upper = UpperText(below);
  if (upper.find(".ZIP") != std::string::npos) {
    UnpackZip(found, tempFolder, yield);
  }
  if (upper.find(".RAR") != std::string::npos) {
    ExtractRar(found, tempFolder);
  }
  if (upper.find(".7Z") != std::string::npos) {
    UnpackSevenZip(found, tempFolder);
  }
  DeleteDiskFile(found);
}

}  // namespace kelvra
