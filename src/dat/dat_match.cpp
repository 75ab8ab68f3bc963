/*
 * Reads a ROM once to gather its hashes and check its tail, then looks those hashes up in a DAT.
 * ScanFile passes the file in chunks to a ContentScanner, whose hash then goes to MatchInDat. The
 * match tries the cheap comparisons first and the strongest verdict first. Its result points into
 * the DAT, which must outlive it.
 */
#include "dat/dat_match.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20U;

}  // namespace

void ContentScanner::Feed(std::span<const std::uint8_t> chunk) {
  // Read before Update, which moves the size past this chunk.
  const std::int64_t at = hash_.Size();
  hash_.Update(chunk);
  const std::int64_t end = at + static_cast<std::int64_t>(chunk.size());
  if (end > trimmedSize_) {
    // With a trimmed size of 100 and a 64-byte chunk at 64, 36 bytes are skipped and 28 checked.
    // Later chunks skip nothing.
    const auto skip = static_cast<std::size_t>(std::max<std::int64_t>(0, trimmedSize_ - at));
    padding_.Feed(chunk.subspan(skip));
  }
}

ContentScanner ScanFile(const std::string& path, std::int64_t trimmedSize) {
  const UniqueFd file = UniqueFd::Open(path, {});
  if (!file.IsOpen()) {
    ThrowIoError("Cannot open " + path, errno);
  }
  std::vector<std::uint8_t> buffer(kReadSize);
  ContentScanner scanner(trimmedSize);
  for (;;) {
    const ReadResult got = ReadSome(file, buffer.data(), buffer.size());
    if (got.error != 0) {
      ThrowIoError("Cannot read " + path, got.error);
    }
    // No bytes and no error means the end of the file; an empty file returns a scanner that was
    // fed nothing.
    if (got.bytes == 0) {
      return scanner;
    }
    scanner.Feed({buffer.data(), got.bytes});
  }
}

const char* DatStatusName(DatStatus status) {
  switch (status) {
    case DatStatus::Good:
      return "good";
    case DatStatus::TrimmedGood:
      return "trimmed-good";
    case DatStatus::Different:
      break;
  }
  return "different";
}

std::optional<DatMatch> MatchInDat(const DatFile& dat, const ContentHash& hash, std::string_view gameCode) {
  const std::int64_t size = hash.Size();
  for (const DatRom* rom : dat.WithCrc(size, hash.Crc32())) {
    // A rom listed without a SHA-1 is accepted on size and CRC alone.
    if (!rom->hasSha1 || rom->sha1 == hash.Sha1()) {
      return DatMatch{rom, DatStatus::Good};
    }
  }
  // Every larger size the DAT knows, both fills: a CRC costs a few combine steps, and only a
  // CRC match pays for streaming the fill through SHA-1.
  const auto& sizes = dat.Sizes();
  // Starts at the first size strictly above the ROM's, so added is at least 1: for a ROM of 100
  // and sizes 50, 100 and 128, only 128 is tried, with 28 bytes of fill.
  for (auto it = std::upper_bound(sizes.begin(), sizes.end(), size); it != sizes.end(); ++it) {
    const std::int64_t added = *it - size;
    for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
      for (const DatRom* rom : dat.WithCrc(*it, hash.Crc32WithFill(fill, added))) {
        if (!rom->hasSha1 || rom->sha1 == hash.Sha1WithFill(fill, added)) {
          return DatMatch{rom, DatStatus::TrimmedGood, fill};
        }
      }
    }
  }
  if (!gameCode.empty()) {
    // Several ROMs can carry the code; the first in DAT order is reported.
    if (const auto sameGame = dat.WithSerial(gameCode); !sameGame.empty()) {
      return DatMatch{sameGame.front(), DatStatus::Different};
    }
  }
  return std::nullopt;
}

}  // namespace kelvra
