#pragma once

#include <stdexcept>
#include <string>

namespace kelvra {

// A run-ending failure of an archive operation. The message names the archive and says
// what is wrong with it.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cannot unpack <archive>: <reason>"
[[noreturn]] void ThrowUnpackError(const std::string& archivePath, const std::string& reason);
// "Cannot pack <archive>: <reason>"
[[noreturn]] void ThrowPackError(const std::string& archivePath, const std::string& reason);

}  // namespace kelvra
