// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <limits>
#include <stdexcept>

#include "dat/sha1_context.h"

namespace kelvra {

namespace {

// Used when copying, feeding or finishing a hash fails; failures to set one up say that SHA-1 is
// not available.
[[noreturn]] void Fail() {
  throw std::runtime_error("SHA-1 could not be computed");
}

// The provider is opened once; CNG providers are safe to share between threads.
BCRYPT_ALG_HANDLE Sha1Provider() {
  // If opening throws, the static stays uninitialised and the next call tries again.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) {
      throw std::runtime_error("SHA-1 is not available");
    }
    return handle;
  }();
  return provider;
}

struct HashClose {
  // unique_ptr skips this for a null handle, as when a constructor throws before its hash exists.
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};
using Hash = std::unique_ptr<void, HashClose>;

}  // namespace

struct Sha1Context::State {
  Hash hash;
};

Sha1Context::Sha1Context() : state_(std::make_unique<State>()) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no buffer given for the hash object, CNG allocates it and frees it in BCryptDestroyHash.
  if (!BCRYPT_SUCCESS(BCryptCreateHash(Sha1Provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::runtime_error("SHA-1 is not available");
  }
  state_->hash.reset(hash);
}

Sha1Context::Sha1Context(const Sha1Context& other) : state_(std::make_unique<State>()) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Carries over the bytes hashed so far, after which the two hashes go on independently.
  if (!BCRYPT_SUCCESS(BCryptDuplicateHash(other.state_->hash.get(), &hash, nullptr, 0, 0))) {
    Fail();
  }
  state_->hash.reset(hash);
}

Sha1Context::~Sha1Context() = default;
// A moved-from context has no state and can only be destroyed or assigned to.
Sha1Context::Sha1Context(Sha1Context&& other) noexcept = default;
Sha1Context& Sha1Context::operator=(Sha1Context&& other) noexcept = default;

void Sha1Context::Update(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a 32-bit length.
  for (std::size_t done = 0; done < bytes.size();) {
    // The limit is 4294967295 bytes, so a span of 5 GiB takes two calls, the second with the
    // remaining 1073741825 bytes.
    const std::size_t step = std::min<std::size_t>(bytes.size() - done, std::numeric_limits<ULONG>::max());
    // The API's input is not const, but it only reads it.
    auto* input = const_cast<PUCHAR>(bytes.data() + done);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash.get(), input, static_cast<ULONG>(step), 0))) {
      Fail();
    }
    done += step;
  }
}

Sha1Digest Sha1Context::Digest() const {
  // Finishing ends a CNG hash for further data, so the copy is finished and this context can still
  // be updated.
  const Sha1Context copy(*this);
  Sha1Digest digest{};
  if (!BCRYPT_SUCCESS(BCryptFinishHash(copy.state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    Fail();
  }
  return digest;
}

}  // namespace kelvra
