/*
 * Finds wallpaper files by name and reads pictures into pixmaps. Finding and accepting go by the
 * file name alone; whether the content is a picture shows only in LoadPicture.
 */
#include "gui/wallpaper_files.h"

#include <stdexcept>

#include <QImageReader>

#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra::gui {

std::vector<std::string> WallpaperFiles(const std::string& programFolder, const std::string& baseName) {
  std::vector<std::string> files;
  for (const char* extension : {".bmp", ".jpg", ".png"}) {
    const std::string path = ResolveIgnoringCase(JoinPath(programFolder, baseName + extension));
    if (DiskFileExists(path)) {
      files.push_back(path);
    }
  }
  return files;
}

std::optional<std::string> WallpaperExtension(const std::string& file) {
  // Upper-casing first lets "sky.jpg" match and return ".JPG"; ".jpeg" is not in the list and
  // gives none.
  const std::string extension = UpperText(ExtensionOf(FileNameOf(file)));
  if (extension == ".BMP" || extension == ".PNG" || extension == ".JPG") {
    return extension;
  }
  return std::nullopt;
}

QPixmap LoadPicture(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  // The format is taken from the content, so a PNG named ".jpg" still loads.
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  if (image.isNull()) {
    throw std::runtime_error("Unable to read the picture " + path + ": " + reader.errorString().toStdString());
  }
  return QPixmap::fromImage(image);
}

}  // namespace kelvra::gui
