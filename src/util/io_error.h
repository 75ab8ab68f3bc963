#pragma once

#include <stdexcept>
#include <string>

namespace kelvra {

// An error that ends the run that raised it; its message is shown to the user as it stands.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error that every later entry of a run would meet as well (the scratch folder, the change
// journal, a library that cannot be loaded): it ends the run, where an entry's own error only
// ends that entry.
class RunEndingError : public IoError {
 public:
  using IoError::IoError;
};

// "what failed: why", with the text of the system's error code.
[[noreturn]] void ThrowIoError(const std::string& what, int errorCode);
[[noreturn]] void ThrowRunEndingError(const std::string& what, int errorCode);

}  // namespace kelvra
