#pragma once
// Whether the tail a trim cuts away is only padding: one fill value (0xFF or 0x00) from the
// trimmed size to the end. The checker takes the tail in chunks, as a file read or an
// archive's unpacking hands them over, so the check never needs the tail in one piece.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "util/unique_fd.h"

namespace kelvra {

enum class PaddingKind {
  None,  // nothing after the trimmed size
  Fill,  // every byte is `fill`
  Data,  // a byte at `firstDataOffset` is not fill
};

struct PaddingResult {
  PaddingKind kind = PaddingKind::None;
  std::uint8_t fill = 0xFF;           // meaningful for Fill, and for Data once a fill was seen
  std::int64_t firstDataOffset = -1;  // file offset, for Data
  [[nodiscard]] bool OnlyFill() const { return kind != PaddingKind::Data; }
};

// "0xFF", "0x00", "none" or "data".
std::string PaddingName(const PaddingResult& result);

class PaddingChecker {
 public:
  // The tail starts at file offset `start` (the trimmed size).
  explicit PaddingChecker(std::int64_t start) : start_(start), next_(start) {}

  // The next bytes of the tail, in file order.
  void Feed(std::span<const std::uint8_t> chunk);
  // True once the tail cannot be padding any more, whatever follows.
  [[nodiscard]] bool FoundData() const { return firstNotFf_ >= 0 && firstNotZero_ >= 0; }
  // The answer for the bytes fed so far. With data, the fill is the value the tail ends in
  // (else the one it starts with), and the offset is that of the first byte that differs.
  [[nodiscard]] PaddingResult Result() const;
  // File offset of the next byte Feed expects.
  [[nodiscard]] std::int64_t NextOffset() const { return next_; }

 private:
  std::int64_t start_;
  std::int64_t next_;
  std::int64_t firstNotFf_ = -1;
  std::int64_t firstNotZero_ = -1;
  std::uint8_t firstByte_ = 0;
  std::uint8_t lastByte_ = 0;
};

// Reads the file at `path` from `start` to its end in large reads. Raises IoError when the
// file cannot be read.
PaddingResult CheckFilePadding(const std::string& path, std::int64_t start);
// The same through a descriptor the caller holds (`path` names it in errors).
PaddingResult CheckFilePadding(const UniqueFd& file, const std::string& path, std::int64_t start);

// The index of the first byte in `bytes` that differs from `fill`, or bytes.size().
std::size_t FirstNotFill(std::span<const std::uint8_t> bytes, std::uint8_t fill);

}  // namespace kelvra
