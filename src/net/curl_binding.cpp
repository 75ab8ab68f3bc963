// libcurl bound on first use (see util/lazy_library.h): each function the program calls, with
// the signature of <curl/curl.h>, forwards to the library opened when it is first needed.
// A function missing here shows as a link error. Only built where KELVRA_LAZY_LIBRARIES is on.

// The real functions, not the type-checking macros gcc builds get in their place.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "util/lazy_library.h"

namespace {

kelvra::LazyLibrary& Library() {
  static kelvra::LazyLibrary library("libcurl.so.4");
  return library;
}

}  // namespace

extern "C" {

// The one value after the option is a long, a curl_off_t or a pointer, as the option's number says.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  static auto* const real = KELVRA_LAZY_BIND(Library(), curl_easy_setopt);
  va_list values;  // NOLINT: forwards a C variadic call
  va_start(values, option);
  CURLcode result = CURLE_OK;
  // The analyser loses track of va_start when it checks several files in one run.
  // NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
  // NOLINTNEXTLINE(bugprone-branch-clone): the branches differ in the type va_arg reads
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = real(handle, option, va_arg(values, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = real(handle, option, va_arg(values, curl_off_t));
  } else {
    result = real(handle, option, va_arg(values, void*));
  }
  // NOLINTEND(clang-analyzer-valist.Uninitialized)
  va_end(values);
  return result;
}

// Every kind of information is returned through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  static auto* const real = KELVRA_LAZY_BIND(Library(), curl_easy_getinfo);
  va_list values;  // NOLINT: forwards a C variadic call
  va_start(values, info);
  void* target = va_arg(values, void*);
  va_end(values);
  return real(handle, info, target);
}

// Left as written: clang-format reads the first parameter of a list as a multiplication.
// clang-format off
KELVRA_LAZY_FUNCTION(Library(), curl_global_init, (long flags), (flags))
KELVRA_LAZY_FUNCTION(Library(), curl_easy_init, (), ())
KELVRA_LAZY_FUNCTION(Library(), curl_easy_cleanup, (CURL* handle), (handle))
KELVRA_LAZY_FUNCTION(Library(), curl_easy_pause, (CURL* handle, int bitmask), (handle, bitmask))
KELVRA_LAZY_FUNCTION(Library(), curl_easy_strerror, (CURLcode code), (code))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_init, (), ())
KELVRA_LAZY_FUNCTION(Library(), curl_multi_cleanup, (CURLM* multi), (multi))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_add_handle, (CURLM* multi, CURL* handle), (multi, handle))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_remove_handle, (CURLM* multi, CURL* handle), (multi, handle))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_perform, (CURLM* multi, int* running), (multi, running))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_poll,
                     (CURLM* multi, struct curl_waitfd* extraFds, unsigned int extraCount, int timeoutMs, int* ready),
                     (multi, extraFds, extraCount, timeoutMs, ready))
KELVRA_LAZY_FUNCTION(Library(), curl_multi_info_read, (CURLM* multi, int* left), (multi, left))
// clang-format on

}  // extern "C"
