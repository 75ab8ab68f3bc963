/*
 * Compares two files in three stages, each of which can settle the answer. Both are opened as
 * plain files and measured, then their shared length is read in step, chunk by chunk, until a
 * difference shows. Equal lengths end there as Identical; otherwise AllFill scans what the longer
 * one holds beyond the shared part, once per accepted fill byte. A failed open or a short read
 * counts as Different, so a positive answer rests on bytes that were really read.
 */
#include "util/same_content.h"

#include <algorithm>
#include <vector>

#include "util/file_io.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Whether `length` bytes from `offset` of `file` are all `fill`.
bool AllFill(const UniqueFd& file, std::int64_t offset, std::int64_t length, std::uint8_t fill,
             std::vector<std::uint8_t>& buffer) {
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(kChunk)));
    const ReadResult read = ReadAt(file, buffer.data(), want, offset);
    if (read.bytes != want) {
      return false;
    }
    // Only the first `want` bytes count: after a shorter last read the buffer still holds older
    // bytes behind them.
    if (!std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(want),
                     [fill](std::uint8_t b) { return b == fill; })) {
      return false;
    }
    offset += static_cast<std::int64_t>(want);
    length -= static_cast<std::int64_t>(want);
  }
  return true;
}

}  // namespace

ContentMatch CompareContent(const std::string& source, std::int64_t length, const std::string& target) {
  // Non-blocking, because opening a FIFO for reading could otherwise hang before IsRegularFile
  // gets to refuse it.
  const UniqueFd a = UniqueFd::Open(source, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
  const UniqueFd b = UniqueFd::Open(target, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
  if (!a.IsOpen() || !b.IsOpen() || !IsRegularFile(a) || !IsRegularFile(b)) {
    return ContentMatch::Different;
  }
  const std::int64_t wholeA = FileLengthOf(a);
  const std::int64_t lengthA = length < 0 ? wholeA : std::min(length, wholeA);
  const std::int64_t lengthB = FileLengthOf(b);
  // A source shorter than the requested `length` cannot supply the bytes asked for, so it is
  // Different even if all it has matches.
  if (wholeA < 0 || lengthB < 0 || (length >= 0 && wholeA < length)) {
    return ContentMatch::Different;
  }
  const std::int64_t common = std::min(lengthA, lengthB);
  std::vector<std::uint8_t> bufA(kChunk);
  std::vector<std::uint8_t> bufB(kChunk);
  for (std::int64_t offset = 0; offset < common;) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(common - offset, static_cast<std::int64_t>(kChunk)));
    if (ReadAt(a, bufA.data(), want, offset).bytes != want || ReadAt(b, bufB.data(), want, offset).bytes != want ||
        !std::equal(bufA.begin(), bufA.begin() + static_cast<std::ptrdiff_t>(want), bufB.begin())) {
      return ContentMatch::Different;
    }
    offset += static_cast<std::int64_t>(want);
  }
  if (lengthA == lengthB) {
    return ContentMatch::Identical;
  }
  // The longer one's rest must be fill: the fill of a DS cartridge is 0xFF, some dumps 0x00.
  const UniqueFd& longer = lengthA > lengthB ? a : b;
  const std::int64_t rest = std::max(lengthA, lengthB) - common;
  // An empty file shares no content with the other; without this test it would pass as SameRom
  // against any file made of fill alone.
  if (common == 0) {
    return ContentMatch::Different;
  }
  // The whole rest must be one value, so a mix of 0xFF and 0x00 fails both passes. With 40 MiB
  // against 64 MiB, the 24 MiB from offset 40 MiB are scanned. bufA is free for reuse here.
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
    if (AllFill(longer, common, rest, fill, bufA)) {
      return ContentMatch::SameRom;
    }
  }
  return ContentMatch::Different;
}

}  // namespace kelvra
