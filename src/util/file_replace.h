#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kelvra {

// Writes `bytes` to a temporary file beside `target` and renames it over `target` once it is
// complete and flushed to the disk, so a reader sees either the old file or the whole new one.
// Raises IoError on failure; `target` then keeps its old content and no temporary file stays.
void WriteFileReplacing(const std::string& target, std::string_view bytes);

// Removes a temporary file when it goes out of scope, unless Keep() was called (the file was
// renamed into place).
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard();
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The whole file as bytes; raises IoError when it cannot be read (a folder, no permission).
std::string ReadWholeFile(const std::string& path);

}  // namespace kelvra
