// ISA-L bound on first use, like libarchive (see libarchive_binding.cpp): a run that never opens
// a zip does not load it.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "util/lazy_library.h"

namespace {

kelvra::LazyLibrary& Library() {
  static kelvra::LazyLibrary library("libisal.so.2");
  return library;
}

}  // namespace

extern "C" {

// clang-format off
KELVRA_LAZY_FUNCTION(Library(), isal_inflate_init, (struct inflate_state* state), (state))
KELVRA_LAZY_FUNCTION(Library(), isal_inflate, (struct inflate_state* state), (state))
KELVRA_LAZY_FUNCTION(Library(), crc32_gzip_refl, (uint32_t initCrc, const unsigned char* buffer, uint64_t length),
                     (initCrc, buffer, length))
// clang-format on

}  // extern "C"
