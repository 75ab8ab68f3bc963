/*
 * Prepares an entry's place and writes it there: folders are checked or made one level at a time,
 * then data goes at given offsets into a temporary file that takes the final name on commit.
 * Conflicts with what is already there come back through `problem`, while disk failures raise
 * IoError.
 */
#include "archive/unpacked_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace fs = std::filesystem;

namespace kelvra {

std::string CreateEntryFolders(const std::string& target, const std::vector<std::string>& components, bool lastIsFolder,
                               std::string& problem) {
  std::string path = target;
  // `components` must not be empty when the last one is a file. For a/b/c.txt two folders are
  // made; for a folder entry a/b/c, three.
  const std::size_t folders = lastIsFolder ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    path = JoinPath(path, components[i]);
    if (IsLink(path)) {
      problem = "would be written through a link";
      return {};
    }
    if (PathExists(path)) {
      if (!IsFolder(path)) {
        problem = "needs a folder where a file of that name is";
        return {};
      }
      continue;
    }
    std::error_code ec;
    fs::create_directory(ToFsPath(path), ec);
    if (ec || !IsFolder(path)) {
      ThrowIoError("Cannot create folder " + path, ec ? ec.value() : ENOTDIR);
    }
  }
  if (lastIsFolder) {
    return path;
  }
  path = JoinPath(path, components.back());
  if (IsFolder(path)) {
    problem = "would replace a folder of the same name";
    return {};
  }
  return path;
}

UnpackedFile::UnpackedFile(std::string finalPath)
    : final_(std::move(finalPath)),
      temp_(TempFileGuard::Beside(final_)),
      file_(UniqueFd::Open(temp_.Path(), {.access = FileAccess::ReadWrite, .followLink = false})) {
  if (!file_.IsOpen()) {
    ThrowIoError("Cannot create " + temp_.Path(), errno);
  }
}

void UnpackedFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  if (const int error = WriteAllAt(file_, data, size, offset); error != 0) {
    ThrowIoError("Cannot write " + temp_.Path(), error);
  }
  // The maximum keeps the end right when chunks arrive out of order: 10 bytes at 100, then 10 at
  // 0, leave it at 110.
  end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
}

void UnpackedFile::Commit() {
  // Closing comes first, so an error reported only then raises before the final name is touched.
  file_.Close("Cannot write " + temp_.Path());
  temp_.CommitTo(final_);
}

}  // namespace kelvra
