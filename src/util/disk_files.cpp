/*
 * Tests, renames, deletes and copies files by path, looking at the disk before each change.
 * Renaming and deleting go ahead only once the file has opened for reading and writing. Copying
 * instead checks the target's kind and then works through a temporary.
 */
#include "util/disk_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/file_copy.h"
#include "util/file_identity.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/temp_file.h"

namespace fs = std::filesystem;

namespace kelvra {

bool DiskFileExists(const std::string& path) {
  return OpensForReadWrite(path);
}

bool RenameDiskFile(const std::string& oldPath, const std::string& newPath) {
  return OpensForReadWrite(oldPath) && RenameNoReplace(oldPath, newPath);
}

void DeleteDiskFile(const std::string& path) {
  if (!OpensForReadWrite(path)) {
    return;
  }
  std::error_code ec;
  // False means an error or a path already gone; in the second case the repeated call changes
  // nothing.
  if (!fs::remove(ToFsPath(path), ec)) {
    fs::remove(ToFsPath(path), ec);  // a second try, for a file a scanner held a moment
  }
}

void DeleteDiskFileUnlessItIs(const std::string& path, const std::string& keep) {
  if (OpensForReadWrite(path)) {
    RemoveUnlessSameAs(path, keep);
  }
}

void CopyDiskFilePrefix(const std::string& source, const std::string& target, std::int64_t length) {
  if (PathExists(target)) {
    if (SameFile(source, target)) {
      throw IoError("Cannot copy " + source + " onto itself");
    }
    if (IsFolder(target)) {
      ThrowIoError("Cannot create " + target, EISDIR);
    }
    // The bytes go to a temporary, so writing them would not run into the target's read-only mark;
    // it has to be asked for here.
    if (IsReadOnly(target)) {
      ThrowIoError("Cannot replace " + target, EACCES);
    }
  }
  TempFileGuard temp = TempFileGuard::Beside(target);
  CopyFileBytes(source, temp.Path(), length, target);
  temp.CommitTo(target);
}

void CopyDiskFile(const std::string& source, const std::string& target) {
  CopyDiskFilePrefix(source, target, -1);
}

}  // namespace kelvra
