#pragma once
// Owned libcurl handles. The header keeps curl.h out of the units that include it: the core
// links libcurl privately, and a handle is only a pointer to the units that pass it along.

#include <memory>

namespace kelvra {

struct CurlEasyDeleter {
  void operator()(void* handle) const;
};
struct CurlMultiDeleter {
  void operator()(void* handle) const;
};

using CurlEasyHandle = std::unique_ptr<void, CurlEasyDeleter>;
using CurlMultiHandle = std::unique_ptr<void, CurlMultiDeleter>;

// New handles; empty when libcurl cannot make one. The library is initialised once, on first use.
CurlEasyHandle NewCurlEasy();
CurlMultiHandle NewCurlMulti();

}  // namespace kelvra
