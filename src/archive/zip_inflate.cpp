/*
 * Reads plain zips without libarchive, in two stages. ReadPlainZipDirectory finds the end record,
 * loads the central directory into memory, turns its records into PlainZipEntry values and checks
 * them against the local headers; one doubtful record makes it return nothing for the whole
 * archive. InflateZipEntry then takes one such entry and streams its data to the sink by offset,
 * in blocks, checking size and CRC-32 as it goes. It relies on the offsets the first stage has
 * moved to the data, so entries must come from there.
 */
#include "archive/zip_inflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <system_error>

#include "archive/entry_sink.h"
#include "archive/unpack_budget.h"
#include "util/file_io.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// These are the values Le32 gives: 0x06054b50 stands in the file as the bytes 50 4B 05 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// The sizes cover only the fixed part of each record; names, extra fields and comments follow it
// and are added where they are needed.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kLongestComment = 0xFFFF;
// A directory larger than this is left to libarchive rather than held in memory.
constexpr std::int64_t kLargestDirectory = std::int64_t{16} << 20U;
// A 32-bit field with all bits set says that the real value is in the zip64 form.
constexpr std::uint32_t kUnset32 = 0xFFFFFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::size_t kInputBlock = std::size_t{256} << 10U;
constexpr std::size_t kOutputBlock = std::size_t{1} << 20U;

// Reading byte by byte works at any alignment and on any byte order: 34 12 gives 0x1234.
std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8U));
}
// Each byte is widened before the shift, since a top byte of 0x80 or more would not fit a signed
// int when moved up 24 bits.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8U) |
         (static_cast<std::uint32_t>(p[2]) << 16U) | (static_cast<std::uint32_t>(p[3]) << 24U);
}
std::uint64_t Le64(const std::uint8_t* p) {
  return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32U);
}

// A short read counts as a failure, so callers can parse the whole buffer afterwards.
bool ReadExactly(const UniqueFd& file, void* into, std::size_t size, std::int64_t offset) {
  const ReadResult got = ReadAt(file, into, size, offset);
  return got.error == 0 && got.bytes == size;
}

struct DirectorySpan {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::uint64_t entries = 0;
};

// Where the central directory lies, from the end record (and its zip64 form); nothing when the
// archive has none, spans disks or holds bytes before its first entry (a self-extractor).
std::optional<DirectorySpan> FindDirectory(const UniqueFd& file, std::int64_t length) {
  if (length < static_cast<std::int64_t>(kEndSize)) {
    return std::nullopt;
  }
  // The end record is followed only by a comment of at most 65535 bytes, so the last 65557 bytes
  // are enough to find it; a shorter file is read whole.
  const auto tailSize = static_cast<std::size_t>(std::min<std::int64_t>(length, kEndSize + kLongestComment));
  std::vector<std::uint8_t> tail(tailSize);
  const std::int64_t tailStart = length - static_cast<std::int64_t>(tailSize);
  if (!ReadExactly(file, tail.data(), tail.size(), tailStart)) {
    return std::nullopt;
  }
  // The search runs backwards from the last place the record fits. The signature alone could also
  // occur inside a comment, so the stated comment length must reach exactly to the end of the
  // file: with a 10-byte comment the record is found 32 bytes before the end.
  std::size_t at = tailSize - kEndSize;
  for (;; --at) {
    if (Le32(&tail[at]) == kEndSignature && at + kEndSize + Le16(&tail[at + 20]) == tailSize) {
      break;
    }
    // Tested before the step down, because the unsigned index would wrap around below zero.
    if (at == 0) {
      return std::nullopt;
    }
  }
  const std::uint8_t* end = &tail[at];
  const std::int64_t endOffset = tailStart + static_cast<std::int64_t>(at);
  DirectorySpan span{Le32(end + 16), Le32(end + 12), Le16(end + 10)};
  std::int64_t directoryEnd = endOffset;
  // Both disk numbers must be zero and the entries on this disk must be all the entries.
  if (Le16(end + 4) != 0 || Le16(end + 6) != 0 || Le16(end + 8) != Le16(end + 10)) {
    return std::nullopt;
  }
  // One saturated field is enough to need the zip64 record. An archive of exactly 65535 entries
  // without that record finds no locator here and is left to libarchive.
  if (span.offset == kUnset32 || span.size == kUnset32 || span.entries == 0xFFFF) {
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    std::array<std::uint8_t, kZip64EndSize> end64{};
    const std::int64_t locatorAt = endOffset - static_cast<std::int64_t>(kZip64LocatorSize);
    if (locatorAt < 0 || !ReadExactly(file, locator.data(), locator.size(), locatorAt) ||
        Le32(locator.data()) != kZip64LocatorSignature || Le32(&locator[4]) != 0 || Le32(&locator[16]) != 1) {
      return std::nullopt;
    }
    const auto end64At = static_cast<std::int64_t>(Le64(&locator[8]));
    // An offset of 2^63 or more turns negative in the cast and is refused first. The bound is
    // taken from the locator's side so that no sum with an unchecked offset can overflow.
    if (end64At < 0 || end64At > locatorAt - static_cast<std::int64_t>(kZip64EndSize) ||
        !ReadExactly(file, end64.data(), end64.size(), end64At) || Le32(end64.data()) != kZip64EndSignature ||
        Le32(&end64[16]) != 0 || Le32(&end64[20]) != 0 || Le64(&end64[24]) != Le64(&end64[32])) {
      return std::nullopt;
    }
    // All three values now come from the zip64 record, and the directory has to end where that
    // record starts, not at the older end record.
    span = {static_cast<std::int64_t>(Le64(&end64[48])), static_cast<std::int64_t>(Le64(&end64[40])), Le64(&end64[32])};
    directoryEnd = end64At;
  }
  // The directory must touch the record behind it. Offset 1000 and size 200 fit an end record at
  // 1200; with 512 bytes put in front, the record lies at 1712 and the archive is refused. Offset
  // and size are bounded before they are added, so the sum cannot overflow, and the size limit
  // also bounds the buffer made for the directory.
  if (span.offset < 0 || span.offset > directoryEnd || span.size < 0 || span.size > kLargestDirectory ||
      span.offset + span.size != directoryEnd) {
    return std::nullopt;
  }
  return span;
}

// The zip64 extra field's 64-bit forms of the fields whose 32-bit form is all ones.
bool ApplyZip64(const std::uint8_t* extra, std::size_t extraSize, std::uint64_t& size, std::uint64_t& packedSize,
                std::uint64_t& offset) {
  for (std::size_t at = 0; at + 4 <= extraSize;) {
    const std::uint16_t id = Le16(extra + at);
    const std::size_t length = Le16(extra + at + 2);
    if (at + 4 + length > extraSize) {
      return false;
    }
    if (id == 0x0001) {
      const std::uint8_t* field = extra + at + 4;
      std::size_t left = length;
      // The field holds only the values whose 32-bit form is saturated, in this fixed order. If
      // size and offset are saturated but the packed size is 100, its first eight bytes are the
      // size and the next eight the offset.
      for (std::uint64_t* value : {&size, &packedSize, &offset}) {
        if (*value != kUnset32) {
          continue;
        }
        if (left < 8) {
          return false;
        }
        *value = Le64(field);
        field += 8;
        left -= 8;
      }
    } else if (id == 0x7075) {
      return false;  // a Unicode name of its own: libarchive takes it
    }
    at += 4 + length;
  }
  // A value still saturated had no zip64 form, or one equal to the marker itself; either way the
  // entry is not taken.
  return size != kUnset32 && packedSize != kUnset32 && offset != kUnset32;
}

// What a Unix mode or DOS attribute says the entry is: 1 a folder, 0 a file, -1 anything else.
int FolderOrFile(std::uint16_t madeBy, std::uint32_t external, const std::string& name) {
  constexpr std::uint32_t kTypeMask = 0170000;
  constexpr std::uint32_t kFolderType = 0040000;
  constexpr std::uint32_t kFileType = 0100000;
  constexpr std::uint32_t kDosFolder = 0x10;
  // The high byte names the system the entry was made on, which decides how the external
  // attributes are read.
  const unsigned host = madeBy >> 8U;
  bool folder = name.ends_with('/');
  if (host == 3 || host == 19) {  // Unix, OS X
    const std::uint32_t type = (external >> 16U) & kTypeMask;
    // A symbolic link has the type 0120000 and ends here. A mode without type bits is accepted,
    // and then the name alone decides.
    if (type != 0 && type != kFileType && type != kFolderType) {
      return -1;
    }
    folder = folder || type == kFolderType;
  } else if (host == 0 || host == 11 || host == 14) {  // DOS, NTFS, VFAT
    folder = folder || (external & kDosFolder) != 0;
  }
  return folder ? 1 : 0;
}

std::string ReadFailure(int error) {
  return "cannot be read: " + std::system_category().message(error);
}

// Expects the two sizes to differ: equal ones would be reported as too much data.
std::string SizeMismatch(std::int64_t got, std::int64_t declared) {
  return got < declared ? "is truncated: " + std::to_string(got) + " of " + std::to_string(declared) + " bytes"
                        : "holds more data than the " + std::to_string(declared) + " bytes it declares";
}

std::string CrcMismatch() {
  return "cannot be read: its CRC-32 does not match the archive's (the data is damaged)";
}

std::string CopyStored(const UniqueFd& file, const PlainZipEntry& entry, EntrySink& sink, UnpackBudget& budget) {
  std::vector<std::uint8_t> block(kOutputBlock);
  std::uint32_t crc = 0;
  std::int64_t done = 0;
  // A read may return less than was asked for, so the loop goes on by what arrived. An empty entry
  // skips the loop and must have a CRC of 0.
  while (done < entry.size) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(entry.size - done, kOutputBlock));
    const ReadResult got = ReadAt(file, block.data(), want, entry.dataOffset + done);
    if (got.error != 0) {
      return ReadFailure(got.error);
    }
    if (got.bytes == 0) {
      return SizeMismatch(done, entry.size);
    }
    // Charged before the write, so a budget that raises stops the block from reaching the sink.
    budget.Charge(static_cast<std::int64_t>(got.bytes));
    crc = crc32_gzip_refl(crc, block.data(), got.bytes);
    sink.Write(block.data(), got.bytes, done);
    done += static_cast<std::int64_t>(got.bytes);
  }
  return crc == entry.crc ? std::string() : CrcMismatch();
}

// An entry's packed bytes, a block at a time.
struct PackedInput {
  const UniqueFd& file;
  std::int64_t at;
  std::int64_t left;
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(kInputBlock);

  // Hands `state` the next block once it has taken the last; 0, or the error code of a failed
  // read. Where the file ends early, nothing more comes and the stream shows as cut short.
  int Feed(inflate_state& state) {
    // The decoder reads straight out of `block`, so refilling it while input is still pending
    // would overwrite bytes not yet decoded. For 600 KiB of packed data the full reads are 256,
    // 256 and 88 KiB.
    if (state.avail_in != 0 || left == 0) {
      return 0;
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, kInputBlock));
    const ReadResult got = ReadAt(file, block.data(), want, at);
    if (got.error != 0) {
      return got.error;
    }
    if (got.bytes == 0) {
      // Clearing the rest lets the loop in Inflate see that no more input will come.
      left = 0;
      return 0;
    }
    state.next_in = block.data();
    state.avail_in = static_cast<std::uint32_t>(got.bytes);
    at += static_cast<std::int64_t>(got.bytes);
    left -= static_cast<std::int64_t>(got.bytes);
    return 0;
  }
};

std::string Inflate(const UniqueFd& file, const PlainZipEntry& entry, EntrySink& sink, UnpackBudget& budget) {
  // The state carries its own history window and decoding tables, which makes it large for the
  // stack.
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, with the CRC-32 of what comes out
  PackedInput input{file, entry.dataOffset, entry.packedSize};
  std::vector<std::uint8_t> output(kOutputBlock);
  std::int64_t done = 0;
  while (state->block_state != ISAL_BLOCK_FINISH) {
    if (const int error = input.Feed(*state); error != 0) {
      return ReadFailure(error);
    }
    // The whole output block is free again on each turn, since what the last turn made has already
    // gone to the sink.
    state->next_out = output.data();
    state->avail_out = static_cast<std::uint32_t>(output.size());
    const std::uint32_t pending = state->avail_in;
    // Called even when no input is left: the decoder may still hold output that did not fit into
    // the last block.
    const int result = isal_inflate(state.get());
    const std::size_t made = output.size() - state->avail_out;
    // A call that takes nothing and gives nothing would never end the loop.
    const bool stuck = made == 0 && pending > 0 && state->avail_in == pending;
    if (result != ISAL_DECOMP_OK || (stuck && state->block_state != ISAL_BLOCK_FINISH)) {
      return "cannot be read: its compressed data is damaged";
    }
    if (made > 0) {
      // Checked before charging and writing, so data beyond the declared size does not reach the
      // sink. An entry declaring 1000 bytes whose first turn yields 1 MiB fails with nothing
      // written.
      if (done + static_cast<std::int64_t>(made) > entry.size) {
        return SizeMismatch(done + static_cast<std::int64_t>(made), entry.size);
      }
      budget.Charge(static_cast<std::int64_t>(made));
      sink.Write(output.data(), made, done);
      done += static_cast<std::int64_t>(made);
    } else if (state->avail_in == 0 && input.left == 0) {
      break;  // every packed byte is in, and the stream has not ended
    }
  }
  // The input ran out before the final block. Even with all the declared bytes decoded the entry
  // is refused, with a message of its own.
  if (state->block_state != ISAL_BLOCK_FINISH) {
    return done < entry.size ? SizeMismatch(done, entry.size)
                             : std::string("cannot be read: its compressed data ends before its last block");
  }
  // The stream ended properly but gave too little; too much was already caught in the loop.
  if (done != entry.size) {
    return SizeMismatch(done, entry.size);
  }
  return state->crc == entry.crc ? std::string() : CrcMismatch();
}

// The central directory's record at `at` (moved past it), or nothing when this path does not
// read the entry.
std::optional<PlainZipEntry> ReadCentralRecord(const std::vector<std::uint8_t>& directory, std::size_t& at,
                                               std::int64_t length, std::int64_t directoryOffset) {
  if (at + kCentralSize > directory.size() || Le32(&directory[at]) != kCentralSignature) {
    return std::nullopt;
  }
  const std::uint8_t* record = &directory[at];
  const std::uint16_t flags = Le16(record + 8);
  const std::uint16_t method = Le16(record + 10);
  const std::size_t nameSize = Le16(record + 28);
  const std::size_t extraSize = Le16(record + 30);
  const std::size_t commentSize = Le16(record + 32);
  // The three lengths come from the archive, so they are checked before the name and extra field
  // behind the fixed part are touched.
  if (at + kCentralSize + nameSize + extraSize + commentSize > directory.size()) {
    return std::nullopt;
  }
  at += kCentralSize + nameSize + extraSize + commentSize;
  constexpr std::uint16_t kEncrypted = 0x0001;
  constexpr std::uint16_t kStrongEncryption = 0x0040;
  const bool plainMethod = method == kStored || method == kDeflated;
  if ((flags & (kEncrypted | kStrongEncryption)) != 0 || !plainMethod || Le16(record + 34) != 0) {
    return std::nullopt;
  }
  PlainZipEntry entry;
  entry.name.assign(reinterpret_cast<const char*>(record + kCentralSize), nameSize);
  // The bytes themselves decide whether the name is UTF-8; the archive's flag for it is not
  // consulted.
  if (!IsUtf8(entry.name)) {
    return std::nullopt;
  }
  // Held in 64 bits so that ApplyZip64 can put the larger values in their place.
  std::uint64_t size = Le32(record + 24);
  std::uint64_t packedSize = Le32(record + 20);
  std::uint64_t headerOffset = Le32(record + 42);
  if (!ApplyZip64(record + kCentralSize + nameSize, extraSize, size, packedSize, headerOffset)) {
    return std::nullopt;
  }
  const int kind = FolderOrFile(Le16(record + 4), Le32(record + 38), entry.name);
  // These bounds keep the casts below from turning negative and the sums in LocateData from
  // overflowing. A stored entry needs equal sizes because CopyStored reads `size` bytes while
  // LocateData checks the room for `packedSize`.
  const bool sizesFit = size <= static_cast<std::uint64_t>(INT64_MAX) &&
                        packedSize <= static_cast<std::uint64_t>(length) &&
                        headerOffset <= static_cast<std::uint64_t>(directoryOffset);
  if (kind < 0 || !sizesFit || (method == kStored && size != packedSize)) {
    return std::nullopt;
  }
  entry.folder = kind == 1;
  entry.deflated = method == kDeflated;
  entry.crc = Le32(record + 16);
  entry.size = static_cast<std::int64_t>(size);
  entry.packedSize = static_cast<std::int64_t>(packedSize);
  // For now this is the offset of the local header; LocateData moves it on to the data.
  entry.dataOffset = static_cast<std::int64_t>(headerOffset);
  return entry;
}

// Puts the entries in the order their data lies in the archive (the order libarchive hands them
// out) and moves each offset from its local header to its data; false when a header is not where
// the directory says or the data overlap.
bool LocateData(const UniqueFd& file, std::vector<PlainZipEntry>& entries, std::int64_t directoryOffset) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PlainZipEntry& a, const PlainZipEntry& b) { return a.dataOffset < b.dataOffset; });
  std::int64_t previousEnd = 0;
  for (PlainZipEntry& entry : entries) {
    std::array<std::uint8_t, kLocalSize> local{};
    // Gaps between entries are allowed, overlaps are not. Two records naming the header at 0 fail:
    // the first ends at 30 or later, and the second starts before that.
    if (entry.dataOffset < previousEnd || !ReadExactly(file, local.data(), local.size(), entry.dataOffset) ||
        Le32(local.data()) != kLocalSignature) {
      return false;
    }
    // The lengths come from the local header, whose extra field may differ in size from the
    // directory's. A header at 0 with an 8-byte name and 28 extra bytes puts the data at 66.
    entry.dataOffset += static_cast<std::int64_t>(kLocalSize + Le16(&local[26]) + Le16(&local[28]));
    previousEnd = entry.dataOffset + entry.packedSize;
    if (previousEnd > directoryOffset) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<PlainZipEntry>> ReadPlainZipDirectory(const UniqueFd& file) {
  const std::int64_t length = FileLengthOf(file);
  const std::optional<DirectorySpan> span = FindDirectory(file, length);
  if (!span) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(span->size));
  if (!ReadExactly(file, directory.data(), directory.size(), span->offset)) {
    return std::nullopt;
  }
  std::vector<PlainZipEntry> entries;
  std::size_t at = 0;
  // A count higher than the directory can hold ends at the first record that does not fit, so the
  // loop is bounded by the directory's size.
  for (std::uint64_t i = 0; i < span->entries; ++i) {
    std::optional<PlainZipEntry> entry = ReadCentralRecord(directory, at, length, span->offset);
    if (!entry) {
      return std::nullopt;
    }
    entries.push_back(std::move(*entry));
  }
  if (!LocateData(file, entries, span->offset)) {
    return std::nullopt;
  }
  return entries;
}

std::string InflateZipEntry(const UniqueFd& file, const PlainZipEntry& entry, EntrySink& sink, UnpackBudget& budget) {
  return entry.deflated ? Inflate(file, entry, sink, budget) : CopyStored(file, entry, sink, budget);
}

}  // namespace kelvra
