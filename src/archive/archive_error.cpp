#include "archive/archive_error.h"

namespace kelvra {

void ThrowUnpackError(const std::string& archivePath, const std::string& reason) {
  throw ArchiveError("Cannot unpack " + archivePath + ": " + reason);
}

void ThrowPackError(const std::string& archivePath, const std::string& reason) {
  throw ArchiveError("Cannot pack " + archivePath + ": " + reason);
}

}  // namespace kelvra
