/*
 * Both functions look the code up in the generic (errno) category and differ only in the exception
 * type thrown.
 */
#include "util/io_error.h"

#include <system_error>

namespace kelvra {

void ThrowIoError(const std::string& what, int errorCode) {
  throw IoError(what + ": " + std::generic_category().message(errorCode));
}

void ThrowRunEndingError(const std::string& what, int errorCode) {
  throw RunEndingError(what + ": " + std::generic_category().message(errorCode));
}

}  // namespace kelvra
