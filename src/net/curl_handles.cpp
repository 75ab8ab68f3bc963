#include "net/curl_handles.h"

#include <curl/curl.h>

namespace kelvra {

namespace {

bool CurlReady() {
  // Once per process; never cleaned up, as other threads may still hold handles at exit.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

void CurlEasyDeleter::operator()(void* handle) const {
  curl_easy_cleanup(handle);
}

void CurlMultiDeleter::operator()(void* handle) const {
  curl_multi_cleanup(handle);
}

CurlEasyHandle NewCurlEasy() {
  return CurlEasyHandle(CurlReady() ? curl_easy_init() : nullptr);
}

CurlMultiHandle NewCurlMulti() {
  return CurlMultiHandle(CurlReady() ? curl_multi_init() : nullptr);
}

}  // namespace kelvra
