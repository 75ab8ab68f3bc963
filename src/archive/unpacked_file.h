#pragma once
// Writing one unpacked entry into the scratch folder: the bytes go to a new temporary file
// beside the entry's final name, which is renamed over that name only once the entry is
// complete. A failed entry therefore never leaves a half-written file under its name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/temp_file.h"
#include "util/unique_fd.h"

namespace kelvra {

// Creates the folders named by the components below `target` (all but the last unless
// `lastIsFolder`), refusing anything on the way that is not a real folder (a link, a file).
// Returns the entry's full path; on refusal returns the empty text and sets `problem`.
std::string CreateEntryFolders(const std::string& target, const std::vector<std::string>& components, bool lastIsFolder,
                               std::string& problem);

class UnpackedFile {
 public:
  // Creates the temporary file; raises IoError when that fails.
  explicit UnpackedFile(std::string finalPath);
  UnpackedFile(const UnpackedFile&) = delete;
  UnpackedFile& operator=(const UnpackedFile&) = delete;
  ~UnpackedFile() = default;  // closes and removes the temporary file unless committed

  // Raises IoError on a failed write.
  void WriteAt(const void* data, std::size_t size, std::int64_t offset);
  // One past the furthest byte written.
  [[nodiscard]] std::int64_t End() const { return end_; }
  // The open temporary file, for reading back what was written.
  [[nodiscard]] const UniqueFd& Descriptor() const { return file_; }
  // Closes the file and renames it over the final name; raises IoError on failure.
  void Commit();

 private:
  std::string final_;
  TempFileGuard temp_;  // declared before file_: the file is closed before it is removed
  UniqueFd file_;
  std::int64_t end_ = 0;
};

}  // namespace kelvra
