#pragma once
// SHA-1 as the system provides it: libcrypto on Linux, CNG (bcrypt) on Windows. A context can
// be copied mid-stream, so a digest is taken while the hash goes on.

#include <cstdint>
#include <memory>
#include <span>

#include "dat/dat_file.h"

namespace kelvra {

class Sha1Context {
 public:
  Sha1Context();  // raises std::runtime_error when SHA-1 is not available
  ~Sha1Context();
  Sha1Context(Sha1Context&& other) noexcept;
  Sha1Context& operator=(Sha1Context&& other) noexcept;
  Sha1Context(const Sha1Context& other);  // the same bytes hashed so far
  Sha1Context& operator=(const Sha1Context&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything so far; the context stays usable.
  [[nodiscard]] Sha1Digest Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelvra
