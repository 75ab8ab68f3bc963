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

}  // namespace

extern "C" {

// Left as written: clang-format reads the first parameter of a list as a multiplication.
// clang-format off
KELVRA_LAZY_FUNCTION(Library(), RAROpenArchive, (struct RAROpenArchiveData* data), (data))
KELVRA_LAZY_FUNCTION(Library(), RAROpenArchiveEx, (struct RAROpenArchiveDataEx* data), (data))
KELVRA_LAZY_FUNCTION(Library(), RARCloseArchive, (HANDLE handle), (handle))
KELVRA_LAZY_FUNCTION(Library(), RARReadHeaderEx, (HANDLE handle, struct RARHeaderDataEx* header), (handle, header))
KELVRA_LAZY_FUNCTION(Library(), RARProcessFile, (HANDLE handle, int operation, char* destPath, char* destName),
                     (handle, operation, destPath, destName))
KELVRA_LAZY_FUNCTION(Library(), RARProcessFileW, (HANDLE handle, int operation, wchar_t* destPath, wchar_t* destName),
                     (handle, operation, destPath, destName))
KELVRA_LAZY_FUNCTION(Library(), RARSetCallback, (HANDLE handle, UNRARCALLBACK callback, LPARAM userData),
                     (handle, callback, userData))
KELVRA_LAZY_FUNCTION(Library(), RARSetPassword, (HANDLE handle, char* password), (handle, password))
// clang-format on

}  // extern "C"
