#pragma once
// Identification by content: a ROM's hashes against a DAT, as it is and as it was before a
// trim cut its padding away.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dat/content_hash.h"
#include "dat/dat_file.h"
#include "util/padding_check.h"

namespace kelvra {

// One pass over a ROM's bytes, in chunks: the hashes of everything and the padding check of
// the tail from the trimmed size.
class ContentScanner {
 public:
  explicit ContentScanner(std::int64_t trimmedSize) : padding_(trimmedSize), trimmedSize_(trimmedSize) {}
  void Feed(std::span<const std::uint8_t> chunk);
  [[nodiscard]] const ContentHash& Hash() const { return hash_; }
  [[nodiscard]] PaddingResult Padding() const { return padding_.Result(); }

 private:
  ContentHash hash_;
  PaddingChecker padding_;
  std::int64_t trimmedSize_;
};

// Scans the file at `path`; raises IoError when it cannot be read.
ContentScanner ScanFile(const std::string& path, std::int64_t trimmedSize);

enum class DatStatus { Good, TrimmedGood, Different };
const char* DatStatusName(DatStatus status);  // "good", "trimmed-good", "different"

struct DatMatch {
  const DatRom* rom = nullptr;
  DatStatus status = DatStatus::Good;
  std::uint8_t fill = 0xFF;  // TrimmedGood: the fill that restores the DAT's ROM
};

// Good: size, CRC-32 and SHA-1 as a DAT rom. TrimmedGood: the bytes padded with 0xFF or 0x00
// to a larger DAT size give its CRC-32 and SHA-1. Different: neither, but a DAT rom's serial
// is `gameCode`. nullopt: not in the DAT.
std::optional<DatMatch> MatchInDat(const DatFile& dat, const ContentHash& hash, std::string_view gameCode);

}  // namespace kelvra
