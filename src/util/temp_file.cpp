#include "util/temp_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {

TempFileGuard TempFileGuard::Beside(const std::string& target) {
  return TempFileGuard(TempPathBeside(target));
}

TempFileGuard::TempFileGuard(TempFileGuard&& other) noexcept
    : path_(std::move(other.path_)), keep_(std::exchange(other.keep_, true)) {}

TempFileGuard::~TempFileGuard() {
  if (!keep_) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path_), ec);
  }
}

void TempFileGuard::CommitTo(const std::string& target) {
  ReplaceFile(path_, target);
  keep_ = true;
}

}  // namespace kelvra
