/*
 * Implements the SHA-1 context on libcrypto's EVP interface. Each context owns one EVP_MD_CTX,
 * freed with it, and every call that does not report success becomes an exception. Digest finishes
 * a copy, so the stream can go on.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "dat/sha1_context.h"

namespace kelvra {

namespace {

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

[[noreturn]] void Fail() {
  throw std::runtime_error("SHA-1 could not be computed");
}

}  // namespace

struct Sha1Context::State {
  MdContext context{EVP_MD_CTX_new()};
};

Sha1Context::Sha1Context() : state_(std::make_unique<State>()) {
  // The null check comes first because a failed allocation shows only here, not in State's
  // initialiser.
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 is not available");
  }
}

Sha1Context::Sha1Context(const Sha1Context& other) : state_(std::make_unique<State>()) {
  // The new context needs no init of its own: the copy brings the algorithm and the bytes hashed
  // so far.
  if (!state_->context || EVP_MD_CTX_copy_ex(state_->context.get(), other.state_->context.get()) != 1) {
    Fail();
  }
}

Sha1Context::~Sha1Context() = default;
Sha1Context::Sha1Context(Sha1Context&& other) noexcept = default;
Sha1Context& Sha1Context::operator=(Sha1Context&& other) noexcept = default;

void Sha1Context::Update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    Fail();
  }
}

Sha1Digest Sha1Context::Digest() const {
  const Sha1Context copy(*this);
  Sha1Digest digest{};
  unsigned int length = 0;
  // A length other than 20 would leave the digest partly filled, so it counts as failure.
  if (EVP_DigestFinal_ex(copy.state_->context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    Fail();
  }
  return digest;
}

}  // namespace kelvra
