/*
 * Keeps a running CRC-32, SHA-1 and byte count over one stream, and works out what both hashes
 * would be if a run of one repeated byte followed. Update feeds all three, so they describe the
 * same bytes between calls. The CRC is extended by arithmetic alone, the SHA-1 by hashing the fill
 * on a copy, and neither changes the running state.
 */
#include "dat/content_hash.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "dat/sha1_context.h"

namespace kelvra {

namespace {

constexpr std::size_t kFillBlock = std::size_t{1} << 16U;

}  // namespace

struct ContentHash::Sha1State {
  Sha1Context context;
};

ContentHash::ContentHash() : sha1_(std::make_unique<Sha1State>()) {}
ContentHash::~ContentHash() = default;
// The move leaves the source without its SHA-1 state, so it must not be updated or asked for a
// SHA-1 until it is assigned to again.
ContentHash::ContentHash(ContentHash&& other) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&& other) noexcept = default;

void ContentHash::Update(std::span<const std::uint8_t> bytes) {
  // zlib takes at most 4 GiB per call.
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t step = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30U);
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, bytes.data() + done, static_cast<uInt>(step)));
    done += step;
  }
  sha1_->context.Update(bytes);
  size_ += static_cast<std::int64_t>(bytes.size());
}

Sha1Digest ContentHash::Sha1() const {
  return sha1_->context.Digest();
}

std::uint32_t Crc32OfFill(std::uint8_t fill, std::int64_t count) {
  // Doubling: the CRC of a block of 2^k fill bytes combined with itself is that of 2^(k+1).
  std::uint32_t result = 0;
  std::uint32_t block = static_cast<std::uint32_t>(::crc32(0, &fill, 1));
  // Takes count bit by bit and must not start negative. For 5 (binary 101) the blocks of 1 and 4
  // bytes are combined and the block of 2 is skipped.
  for (std::int64_t blockSize = 1; count != 0; blockSize *= 2, count >>= 1U) {
    if ((count & 1) != 0) {
      result = static_cast<std::uint32_t>(::crc32_combine(result, block, static_cast<z_off_t>(blockSize)));
    }
    if (count > 1) {
      block = static_cast<std::uint32_t>(::crc32_combine(block, block, static_cast<z_off_t>(blockSize)));
    }
  }
  return result;
}

std::uint32_t ContentHash::Crc32WithFill(std::uint8_t fill, std::int64_t count) const {
  return static_cast<std::uint32_t>(::crc32_combine(crc_, Crc32OfFill(fill, count), static_cast<z_off_t>(count)));
}

Sha1Digest ContentHash::Sha1WithFill(std::uint8_t fill, std::int64_t count) const {
  // Hashing on a copy keeps the fill out of the real stream.
  Sha1Context copy(sha1_->context);
  const std::vector<std::uint8_t> block(kFillBlock, fill);
  while (count > 0) {
    const auto step = static_cast<std::size_t>(std::min<std::int64_t>(count, kFillBlock));
    copy.Update(std::span(block.data(), step));
    count -= static_cast<std::int64_t>(step);
  }
  return copy.Digest();
}

}  // namespace kelvra
