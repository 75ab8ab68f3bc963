// The UnRAR library bound on first use (see util/lazy_library.h): each function the program calls, with
// the signature of <unrar/dll.hpp>, forwards to the library opened when it is first needed.
// A function missing here shows as a link error. Only built where KELVRA_LAZY_LIBRARIES is on.

#include <unrar/dll.hpp>  // built with _UNIX defined, as easy_unrar.cpp

#include "util/lazy_library.h"

namespace {

kelvra::LazyLibrary& Library() {
  static kelvra::LazyLibrary library("libunrar.so.5");
  return library;
}

template <typename Function>
Function* Bind(const char* symbol) {
  return Library().Bind<Function>(symbol);
}

}  // namespace

extern "C" {

HANDLE RAROpenArchive(struct RAROpenArchiveData* data) {
  static auto* const real = Bind<decltype(RAROpenArchive)>("RAROpenArchive");
  return real(data);
}

HANDLE RAROpenArchiveEx(struct RAROpenArchiveDataEx* data) {
  static auto* const real = Bind<decltype(RAROpenArchiveEx)>("RAROpenArchiveEx");
  return real(data);
}

int RARCloseArchive(HANDLE handle) {
  static auto* const real = Bind<decltype(RARCloseArchive)>("RARCloseArchive");
  return real(handle);
}

int RARReadHeaderEx(HANDLE handle, struct RARHeaderDataEx* header) {
  static auto* const real = Bind<decltype(RARReadHeaderEx)>("RARReadHeaderEx");
  return real(handle, header);
}

int RARProcessFile(HANDLE handle, int operation, char* destPath, char* destName) {
  static auto* const real = Bind<decltype(RARProcessFile)>("RARProcessFile");
  return real(handle, operation, destPath, destName);
}

int RARProcessFileW(HANDLE handle, int operation, wchar_t* destPath, wchar_t* destName) {
  static auto* const real = Bind<decltype(RARProcessFileW)>("RARProcessFileW");
  return real(handle, operation, destPath, destName);
}

void RARSetCallback(HANDLE handle, UNRARCALLBACK callback, LPARAM userData) {
  static auto* const real = Bind<decltype(RARSetCallback)>("RARSetCallback");
  real(handle, callback, userData);
}

void RARSetPassword(HANDLE handle, char* password) {
  static auto* const real = Bind<decltype(RARSetPassword)>("RARSetPassword");
  real(handle, password);
}

}  // extern "C"
