#pragma once
// A shared library opened on its first use instead of at start-up: a program that never calls
// into it (the batch tool trimming files, say) does not pay for loading it and its dependencies.

#include <mutex>
#include <string>

namespace kelvra {

class LazyLibrary {
 public:
  // `soname` is the versioned name the loader looks up, e.g. "libcurl.so.4".
  explicit LazyLibrary(const char* soname) : soname_(soname) {}

  // The address of the library's `symbol`. Throws std::runtime_error naming the library when it
  // or the symbol cannot be loaded.
  void* Symbol(const char* symbol);

  // The address of `symbol` as a pointer to `Function`, the type the library's header declares.
  template <typename Function>
  Function* Bind(const char* symbol) {
    return reinterpret_cast<Function*>(Symbol(symbol));  // NOLINT: how dlsym hands out functions
  }

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::string openError_;
};

}  // namespace kelvra
