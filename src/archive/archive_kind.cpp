#include "archive/archive_kind.h"

#include "archive/easy_unrar.h"
#include "archive/read_ahead.h"
#include "archive/seven_zip_archive.h"
#include "archive/zip_archive.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

std::optional<ArchiveKind> ArchiveKindOf(const std::string& path) {
  const std::string extension = UpperText(ExtensionOf(path));
  if (extension == ".ZIP") {
    return ArchiveKind::Zip;
  }
  if (extension == ".RAR") {
    return ArchiveKind::Rar;
  }
  if (extension == ".7Z") {
    return ArchiveKind::SevenZip;
  }
  return std::nullopt;
}

bool UnpackArchive(ArchiveKind kind, const std::string& archivePath, const std::string& folder,
                   const std::function<void()>& yield, TailCutter* cutter) {
  if (ReadAhead* ahead = ReadAhead::Current();
      ahead != nullptr && ahead->Take(kind, archivePath, folder, yield, cutter)) {
    return true;
  }
  switch (kind) {
    case ArchiveKind::Zip:
      UnpackZip(archivePath, folder, yield, cutter);
      return true;
    case ArchiveKind::Rar:
      return ExtractRar(archivePath, folder, yield, cutter);
    case ArchiveKind::SevenZip:
      return UnpackSevenZip(archivePath, folder, yield, cutter);
  }
  return true;
}

}  // namespace kelvra
