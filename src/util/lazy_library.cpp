#include "util/lazy_library.h"

#include <dlfcn.h>

#include "util/io_error.h"

namespace kelvra {

void* LazyLibrary::Symbol(const char* symbol) {
  std::call_once(opened_, [this] {
    // Never closed: its functions may be in use until the process ends.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* reason = ::dlerror();
      openError_ = reason != nullptr ? reason : "not found";
    }
  });
  if (handle_ == nullptr) {
    throw RunEndingError(std::string("Cannot load ") + soname_ + ": " + openError_);
  }
  void* address = ::dlsym(handle_, symbol);
  if (address == nullptr) {
    throw RunEndingError(std::string("Cannot find ") + symbol + " in " + soname_);
  }
  return address;
}

}  // namespace kelvra
