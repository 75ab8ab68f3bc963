/*
 * Answers how far a DS or DSi image can be cut, from its header and a few bytes read at known
 * offsets. OpenRom and ReadRom fill a record with the header and icon/title block; the size
 * questions take that record plus an open file, because the DSi total and the wireless block's
 * marker lie outside what the record keeps. EffectiveUsedSize feeds TrimmedSizeIn, HasWifiBlock
 * and RomReadsEnd alike, so they agree on where the used area ends. HeaderExtentsEnd works from
 * the record alone.
 */
#include "rom/nds_rom.h"

#include <algorithm>
#include <limits>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/text_utils.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

// Reads through a descriptor: one the caller holds open, or one opened here read-only that
// shares the file with everybody and is closed on scope exit. A FIFO in a ROM's place opens
// at once and reads as empty instead of waiting for a writer.
class ReadFile {
 public:
  explicit ReadFile(const std::string& path)
      : own_(UniqueFd::Open(path, {.access = FileAccess::Read, .nonBlocking = true})), file_(own_) {}
  explicit ReadFile(const UniqueFd& file) : file_(file) {}
  // The first bytes of an image of `length` bytes, the rest not (yet) written.
  ReadFile(const UniqueFd& file, std::int64_t length) : file_(file), length_(length) {}
  [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }

  [[nodiscard]] std::int64_t Length() const {
    // A stated length wins over the file's own, so an image still being written is judged by its
    // final size. A length that cannot be read counts as 0.
    const std::int64_t length = length_ >= 0 ? length_ : FileLengthOf(file_);
    return length < 0 ? 0 : length;
  }

  // Bytes read at `offset`: fewer than asked when the file ends before.
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t count) {
    return kelvra::ReadAt(file_, into, count, offset).bytes;
  }

 private:
  UniqueFd own_;
  // Bound to own_ after opening by path, otherwise to the caller's descriptor, which must outlive
  // this reader.
  const UniqueFd& file_;
  std::int64_t length_ = -1;
};

std::uint32_t UsedSizeField(const NDS_RomRecType& rom) {
  return ReadLe32(&rom.header[header::kUsedSize]);
}

// The used size the trim works with: the DS part, or for a DSi image the whole used area
// including the DSi part when the header's DSi total is sane.
std::uint32_t EffectiveUsedSize(const NDS_RomRecType& rom, ReadFile& file) {
  const std::uint32_t used = UsedSizeField(rom);
  if (!IsDsiRom(rom)) {
    return used;
  }
  std::array<std::uint8_t, 4> dsi{};
  if (file.ReadAt(header::kDsiUsedSize, dsi.data(), dsi.size()) != dsi.size()) {
    return used;
  }
  // A total below the DS part, such as 0 against a used size of 1000000, cannot be right, so the
  // DS value stands.
  const std::uint32_t total = ReadLe32(dsi.data());
  return total >= used ? total : used;
}

// The byte at used + 2 of a file longer than used + 2; 0xFF (no block) otherwise.
std::uint8_t BlockMarker(ReadFile& file, std::int64_t used, std::int64_t length) {
  std::uint8_t marker = 0xFF;
  if (length > used + 2 && file.ReadAt(used + 2, &marker, 1) != 1) {
    marker = 0xFF;
  }
  return marker;
}

bool IsBlockMarker(std::uint8_t b) {
  return b != 0x00 && b != 0xFF;
}

}  // namespace

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  // Each byte is widened first: shifted as an int, a top byte of 0x80 or more would run into the
  // sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
         (static_cast<std::uint32_t>(bytes[2]) << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

std::uint16_t ReadLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8U));
}

namespace {

void ReadRecord(NDS_RomRecType& rom, ReadFile& file) {
  if (!file.IsOpen()) {
    return;
  }
  if (file.ReadAt(0, rom.header.data(), kHeaderSize) != kHeaderSize) {
    rom.header.fill(0);  // a partial header is never kept
  }
  const std::uint32_t offset = ReadLe32(&rom.header[header::kIconOffset]);
  if (offset > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    throw IoError("Cannot read " + rom.fileName + ": its icon/title offset (0x" +
                  HexText(static_cast<std::int32_t>(offset)) + ") is not a valid file position");
  }
  std::array<std::uint8_t, kBannerSize> scratch{};
  // All or nothing: when fewer than 0x940 bytes follow the offset, the block stays zero, and for a
  // non-zero offset BannerBlockSize then falls to its default of 0x840.
  if (file.ReadAt(offset, scratch.data(), kBannerSize) != kBannerSize) {
    scratch.fill(0);
  }
  rom.banner = scratch;
}

std::int32_t TrimmedSizeIn(const NDS_RomRecType& rom, ReadFile& file) {
  if (!file.IsOpen()) {
    return 0;
  }
  const std::uint32_t used = EffectiveUsedSize(rom, file);
  if (used > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    throw IoError("Cannot trim " + rom.fileName + ": its header states a used size of " + std::to_string(used) +
                  " bytes, which is not a valid ROM size");
  }
  std::int64_t size = used;
  const std::int64_t length = file.Length();
  // Nothing lies past the used size, so it is returned as it is, even above the file's length:
  // 5000 for a file of 4000 bytes. A result not below the length means there is nothing to cut.
  if (size >= length) {
    return static_cast<std::int32_t>(size);
  }
  // The wireless block belongs to what a cut must keep, so its 136 bytes are added: 1000 becomes
  // 1136.
  if (IsBlockMarker(BlockMarker(file, size, length))) {
    size += kWifiBlockSize;
  }
  // A used size of 0, with or without the block's 136 bytes added, states no length, so the chip's
  // capacity stands in: capacity byte 7 gives 131072 << 7 = 16777216.
  if (size == 0 || size == kWifiBlockSize) {
    size = ChipCapacity(rom);
  }
  // A capacity beyond the 32-bit range can cut nothing the program handles.
  return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// Size of the icon/title block by its version; 0 when the header names none.
std::int64_t BannerBlockSize(const NDS_RomRecType& rom) {
  // With offset 0 ReadRecord filled the banner from the start of the file, so its first two bytes
  // would be header text, not a version.
  if (ReadLe32(&rom.header[header::kIconOffset]) == 0) {
    return 0;
  }
  switch (ReadLe16(rom.banner.data())) {
    case 0x0002:
      return 0x940;
    case 0x0003:
      return 0xA40;
    case 0x0103:
      return 0x23C0;
    default:
      return 0x840;
  }
}

}  // namespace

RomRecord OpenRom(const std::string& path) {
  auto rom = std::make_unique<NDS_RomRecType>();
  rom->fileName = path;
  ReadFile file(path);
  ReadRecord(*rom, file);
  return rom;
}

RomRecord ReadRom(const UniqueFd& file, const std::string& name) {
  auto rom = std::make_unique<NDS_RomRecType>();
  rom->fileName = name;
  ReadFile reader(file);
  ReadRecord(*rom, reader);
  return rom;
}

std::int32_t TrimmedSize(const NDS_RomRecType& rom, const UniqueFd& file) {
  ReadFile reader(file);
  return TrimmedSizeIn(rom, reader);
}

bool HasWifiBlock(const NDS_RomRecType& rom, const UniqueFd& file) {
  ReadFile reader(file);
  if (!reader.IsOpen()) {
    return false;
  }
  const std::int64_t used = EffectiveUsedSize(rom, reader);
  return IsBlockMarker(BlockMarker(reader, used, reader.Length()));
}

std::int32_t TrimmedSize(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length) {
  ReadFile reader(file, length);
  return TrimmedSizeIn(rom, reader);
}

bool HasWifiBlock(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length) {
  ReadFile reader(file, length);
  // The marker's place is checked against the final length but read from what is written so far,
  // hence the need for RomReadsEnd bytes in the file.
  const std::int64_t used = EffectiveUsedSize(rom, reader);
  return IsBlockMarker(BlockMarker(reader, used, length));
}

std::int64_t RomReadsEnd(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length) {
  ReadFile reader(file, length);
  std::int64_t end =
      static_cast<std::int64_t>(ReadLe32(&rom.header[header::kIconOffset])) + static_cast<std::int64_t>(kBannerSize);
  if (IsDsiRom(rom)) {
    end = std::max<std::int64_t>(end, kRomHeadSize);
  }
  // The wireless block's marker two bytes past the used size.
  end = std::max<std::int64_t>(end, static_cast<std::int64_t>(EffectiveUsedSize(rom, reader)) + 3);
  // An icon block at 32768 and a used size of 1000000 give max(35136, 1000003) = 1000003; an image
  // of 900000 bytes caps that at 900000.
  return std::min(std::max<std::int64_t>(end, kHeaderSize), length);
}

std::int64_t HeaderExtentsEnd(const NDS_RomRecType& rom) {
  const auto field = [&](std::size_t at) { return static_cast<std::int64_t>(ReadLe32(&rom.header[at])); };
  std::int64_t end = kHeaderSize;
  const auto span = [&](std::size_t offsetAt, std::size_t sizeAt) {
    // A part of size 0 is absent, so its offset is ignored. The sum is 64-bit, so two large 32-bit
    // fields cannot wrap to a small end.
    const std::int64_t size = field(sizeAt);
    if (size > 0) {
      end = std::max(end, field(offsetAt) + size);
    }
  };
  span(header::kArm9Offset, header::kArm9Size);
  span(header::kArm7Offset, header::kArm7Size);
  span(header::kFntOffset, header::kFntSize);
  span(header::kFatOffset, header::kFatSize);
  if (const std::int64_t banner = BannerBlockSize(rom); banner > 0) {
    end = std::max(end, field(header::kIconOffset) + banner);
  }
  if (IsDsiRom(rom)) {
    span(header::kArm9iOffset, header::kArm9iSize);
    span(header::kArm7iOffset, header::kArm7iSize);
  }
  return end;
}

void CloseRom(RomRecord& rom) {
  rom.reset();
}

std::string RomKey(const NDS_RomRecType& rom) {
  std::string key = CharsToText(&rom.header[header::kTitle], 12);
  key.append(reinterpret_cast<const char*>(&rom.header[header::kGameCode]), 4);
  key += HexText(ReadLe16(&rom.header[header::kSecureAreaCrc]));
  return key;
}

bool HasWifiBlock(const NDS_RomRecType& rom) {
  const UniqueFd file = UniqueFd::Open(rom.fileName, {.access = FileAccess::Read, .nonBlocking = true});
  return HasWifiBlock(rom, file);
}

std::int32_t TrimmedSize(const NDS_RomRecType& rom) {
  const UniqueFd file = UniqueFd::Open(rom.fileName, {.access = FileAccess::Read, .nonBlocking = true});
  return TrimmedSize(rom, file);
}

std::int64_t ChipCapacity(const NDS_RomRecType& rom) {
  const unsigned n = rom.header[header::kCapacity];
  // 2^17 << 39 is 2^56 and still fits; larger capacity bytes get the largest value instead, which
  // keeps the shift from ever overflowing.
  if (n >= 40) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return std::int64_t{131072} << n;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1U) ^ 0xA001U) : static_cast<std::uint16_t>(crc >> 1U);
    }
  }
  return crc;
}

bool HeaderChecksumValid(const NDS_RomRecType& rom) {
  // An all-zero header, as a missing or short file leaves it, fails here: a CRC started at 0xFFFF
  // never reaches 0 over zero bytes.
  return Crc16(rom.header.data(), header::kHeaderCrc) == ReadLe16(&rom.header[header::kHeaderCrc]);
}

bool IsDsiRom(const NDS_RomRecType& rom) {
  return (rom.header[header::kUnitCode] & 0x02U) != 0;
}

}  // namespace kelvra
