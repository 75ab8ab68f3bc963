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

// The return type of the function type `Function`.
template <typename Function>
struct LazyResult;
template <typename Result, typename... Parameters>
struct LazyResult<Result(Parameters...)> {
  using Type = Result;
};

}  // namespace kelvra

// The address of the library's own function `name`, typed as its header declares it; `library`
// is a LazyLibrary.
#define KELVRA_LAZY_BIND(library, name) (library).Bind<decltype(name)>(#name)

// Defines the function `name` that the library's header declares as a call forwarded to the
// library's own `name`. `parameters` is the parenthesised parameter list with names, `arguments`
// those names in parentheses. The return type comes from the header; a parameter list that
// differs from it does not compile inside extern "C", where a function cannot be overloaded.
// Left as written: clang-format takes `parameters ->` for a member access.
// clang-format off
#define KELVRA_LAZY_FUNCTION(library, name, parameters, arguments)     \
  auto name parameters -> ::kelvra::LazyResult<decltype(name)>::Type { \
    static auto* const real = KELVRA_LAZY_BIND(library, name);         \
    return real arguments;                                             \
  }
// clang-format on
