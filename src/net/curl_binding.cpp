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

template <typename Function>
Function* Bind(const char* symbol) {
  return Library().Bind<Function>(symbol);
}

}  // namespace

extern "C" {

// The one value after the option is a long, a curl_off_t or a pointer, as the option's number says.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  static auto* const real = Bind<decltype(curl_easy_setopt)>("curl_easy_setopt");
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
  static auto* const real = Bind<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
  va_list values;  // NOLINT: forwards a C variadic call
  va_start(values, info);
  void* target = va_arg(values, void*);
  va_end(values);
  return real(handle, info, target);
}

CURLcode curl_global_init(long flags) {
  static auto* const real = Bind<decltype(curl_global_init)>("curl_global_init");
  return real(flags);
}

CURL* curl_easy_init() {
  static auto* const real = Bind<decltype(curl_easy_init)>("curl_easy_init");
  return real();
}

void curl_easy_cleanup(CURL* handle) {
  static auto* const real = Bind<decltype(curl_easy_cleanup)>("curl_easy_cleanup");
  real(handle);
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
  static auto* const real = Bind<decltype(curl_easy_pause)>("curl_easy_pause");
  return real(handle, bitmask);
}

const char* curl_easy_strerror(CURLcode code) {
  static auto* const real = Bind<decltype(curl_easy_strerror)>("curl_easy_strerror");
  return real(code);
}

CURLM* curl_multi_init() {
  static auto* const real = Bind<decltype(curl_multi_init)>("curl_multi_init");
  return real();
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  static auto* const real = Bind<decltype(curl_multi_cleanup)>("curl_multi_cleanup");
  return real(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  static auto* const real = Bind<decltype(curl_multi_add_handle)>("curl_multi_add_handle");
  return real(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  static auto* const real = Bind<decltype(curl_multi_remove_handle)>("curl_multi_remove_handle");
  return real(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  static auto* const real = Bind<decltype(curl_multi_perform)>("curl_multi_perform");
  return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd* extraFds, unsigned int extraCount, int timeoutMs,
                          int* ready) {
  static auto* const real = Bind<decltype(curl_multi_poll)>("curl_multi_poll");
  return real(multi, extraFds, extraCount, timeoutMs, ready);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  static auto* const real = Bind<decltype(curl_multi_info_read)>("curl_multi_info_read");
  return real(multi, left);
}

}  // extern "C"
