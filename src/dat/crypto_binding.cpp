// libcrypto bound on first use (see util/lazy_library.h): each function the program calls, with
// the signature of <openssl/evp.h>, forwards to the library opened when a DAT is first matched.
// A function missing here shows as a link error. Only built where KELVRA_LAZY_LIBRARIES is on.

#include <openssl/evp.h>

#include "util/lazy_library.h"

namespace {

kelvra::LazyLibrary& Library() {
  static kelvra::LazyLibrary library("libcrypto.so.3");
  return library;
}

}  // namespace

extern "C" {

// Left as written: clang-format reads the first parameter of a list as a multiplication.
// clang-format off
KELVRA_LAZY_FUNCTION(Library(), EVP_MD_CTX_new, (), ())
KELVRA_LAZY_FUNCTION(Library(), EVP_MD_CTX_free, (EVP_MD_CTX* context), (context))
KELVRA_LAZY_FUNCTION(Library(), EVP_MD_CTX_copy_ex, (EVP_MD_CTX* out, const EVP_MD_CTX* in), (out, in))
KELVRA_LAZY_FUNCTION(Library(), EVP_sha1, (), ())
KELVRA_LAZY_FUNCTION(Library(), EVP_DigestInit_ex, (EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine),
                     (context, type, engine))
KELVRA_LAZY_FUNCTION(Library(), EVP_DigestUpdate, (EVP_MD_CTX* context, const void* data, size_t size),
                     (context, data, size))
KELVRA_LAZY_FUNCTION(Library(), EVP_DigestFinal_ex, (EVP_MD_CTX* context, unsigned char* digest, unsigned int* size),
                     (context, digest, size))
// clang-format on

}  // extern "C"
