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

template <typename Function>
Function* Bind(const char* symbol) {
  return Library().Bind<Function>(symbol);
}

}  // namespace

extern "C" {

EVP_MD_CTX* EVP_MD_CTX_new() {
  static auto* const real = Bind<decltype(EVP_MD_CTX_new)>("EVP_MD_CTX_new");
  return real();
}

void EVP_MD_CTX_free(EVP_MD_CTX* context) {
  static auto* const real = Bind<decltype(EVP_MD_CTX_free)>("EVP_MD_CTX_free");
  real(context);
}

int EVP_MD_CTX_copy_ex(EVP_MD_CTX* out, const EVP_MD_CTX* in) {
  static auto* const real = Bind<decltype(EVP_MD_CTX_copy_ex)>("EVP_MD_CTX_copy_ex");
  return real(out, in);
}

const EVP_MD* EVP_sha1() {
  static auto* const real = Bind<decltype(EVP_sha1)>("EVP_sha1");
  return real();
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
  static auto* const real = Bind<decltype(EVP_DigestInit_ex)>("EVP_DigestInit_ex");
  return real(context, type, engine);
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t size) {
  static auto* const real = Bind<decltype(EVP_DigestUpdate)>("EVP_DigestUpdate");
  return real(context, data, size);
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) {
  static auto* const real = Bind<decltype(EVP_DigestFinal_ex)>("EVP_DigestFinal_ex");
  return real(context, digest, size);
}

}  // extern "C"
