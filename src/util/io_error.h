#pragma once

#include <stdexcept>
#include <string>

namespace kelvra {

// An error that ends the run that raised it; its message is shown to the user as it stands.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "what failed: why", with the text of the system's error code.
[[noreturn]] void ThrowIoError(const std::string& what, int errorCode);

}  // namespace kelvra
