#include "trim/archive_placement.h"

#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"

namespace kelvra {

TransferKind TransferKindFor(const std::string& outputFolder, const std::string& scratchFile) {
  return SameFileSystem(outputFolder, scratchFile) ? TransferKind::Rename : TransferKind::Copy;
}

bool MoveOutOfScratch(const std::string& source, const std::string& target, ExistingFile existing) {
  if (existing == ExistingFile::Keep || !DiskFileExists(target)) {
    return RenameDiskFile(source, target);
  }
  const std::string temp = TempPathBeside(target);
  if (!RenameDiskFile(source, temp)) {
    return false;
  }
  try {
    ReplaceFile(temp, target);
  } catch (const IoError&) {
    RenameNoReplace(temp, source);  // back where it was; the older file is untouched
    return false;
  }
  return true;
}

bool TransferOutOfScratch(const std::string& source, const std::string& target, TransferKind kind,
                          ExistingFile existing) {
  if (kind == TransferKind::Copy) {
    CopyDiskFile(source, target);
    return true;
  }
  return MoveOutOfScratch(source, target, existing);
}

}  // namespace kelvra
