#include "trim/archive_placement.h"

#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/temp_file.h"

namespace kelvra {

TransferKind TransferKindFor(const std::string& outputFolder, const std::string& scratchFile) {
  return SameFileSystem(outputFolder, scratchFile) ? TransferKind::Rename : TransferKind::Copy;
}

bool MoveOutOfScratch(const std::string& source, const std::string& target, ExistingFile existing) {
  if (existing == ExistingFile::Keep || !DiskFileExists(target)) {
    return RenameDiskFile(source, target);
  }
  // Under a locked name of our own first: no cleanup takes it for abandoned meanwhile.
  TempFileGuard temp = TempFileGuard::Beside(target);
  if (!temp.TakeFrom(source)) {
    return false;
  }
  try {
    temp.CommitTo(target);
  } catch (const IoError&) {
    temp.Keep();
    RenameNoReplace(temp.Path(), source);  // back where it was; the older file is untouched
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
