/*
 * Replaces a file in one step and reads a file whole, raising an error on failure. New bytes go to
 * a temporary file beside the target and are flushed and closed there; only then does CommitTo
 * give them the target's name.
 */
#include "util/file_replace.h"

#include <cerrno>

#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

// Returns 0 or the error code of the failed step.
int WriteNewFile(const std::string& path, std::string_view bytes) {
  UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Write, .followLink = false});  // the guard made it
  if (!file.IsOpen()) {
    return errno;
  }
  int error = WriteAll(file, bytes.data(), bytes.size());
  if (error == 0) {
    error = SyncToDisk(file);
  }
  // Closed after a failed write too. The earlier error wins, but one that only the close reports
  // still counts.
  const int closeError = file.CloseReportingError();
  return error != 0 ? error : closeError;
}

}  // namespace

void WriteFileReplacing(const std::string& target, std::string_view bytes) {
  TempFileGuard temp = TempFileGuard::Beside(target);
  if (const int error = WriteNewFile(temp.Path(), bytes); error != 0) {
    ThrowIoError("Cannot write " + target, error);
  }
  temp.CommitTo(target);
}

std::string ReadWholeFile(const std::string& path) {
  // POSIX lets a folder be opened for reading and fails only at the read, so folders are sorted
  // out first.
  if (IsFolder(path)) {
    ThrowIoError("Cannot read " + path, EISDIR);
  }
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read});
  if (!file.IsOpen()) {
    ThrowIoError("Cannot read " + path, errno != 0 ? errno : EIO);
  }
  int error = 0;
  std::string text = ReadAll(file, error);
  if (error != 0) {
    ThrowIoError("Cannot read " + path, EIO);
  }
  return text;
}

}  // namespace kelvra
