#pragma once
// CRC-32 and SHA-1 of a ROM's bytes in one pass, and of the same bytes followed by fill,
// which is what a ROM was before a trim cut its padding away.

#include <cstdint>
#include <memory>
#include <span>

#include "dat/dat_file.h"

namespace kelvra {

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(ContentHash&& other) noexcept;
  ContentHash& operator=(ContentHash&& other) noexcept;
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::int64_t Size() const { return size_; }
  [[nodiscard]] std::uint32_t Crc32() const { return crc_; }
  [[nodiscard]] Sha1Digest Sha1() const;

  // The hashes of the bytes so far followed by `count` bytes of `fill`. The CRC is combined
  // without touching the fill; the SHA-1 streams it, so ask for it only to confirm a CRC.
  [[nodiscard]] std::uint32_t Crc32WithFill(std::uint8_t fill, std::int64_t count) const;
  [[nodiscard]] Sha1Digest Sha1WithFill(std::uint8_t fill, std::int64_t count) const;

 private:
  struct Sha1State;
  std::unique_ptr<Sha1State> sha1_;
  std::uint32_t crc_ = 0;
  std::int64_t size_ = 0;
};

// CRC-32 of `count` bytes of `fill`, in O(log count) steps.
std::uint32_t Crc32OfFill(std::uint8_t fill, std::int64_t count);

}  // namespace kelvra
