#pragma once
// The DS cartridge header and the three questions the runs ask of a ROM image.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "util/unique_fd.h"

namespace kelvra {

inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::size_t kBannerSize = 0x940;
inline constexpr std::int32_t kWifiBlockSize = 136;

// Header offsets read by the program.
namespace header {
inline constexpr std::size_t kTitle = 0x000;
inline constexpr std::size_t kGameCode = 0x00C;
inline constexpr std::size_t kUnitCode = 0x012;
inline constexpr std::size_t kCapacity = 0x014;
inline constexpr std::size_t kArm9Offset = 0x020;
inline constexpr std::size_t kArm9Size = 0x02C;
inline constexpr std::size_t kArm7Offset = 0x030;
inline constexpr std::size_t kArm7Size = 0x03C;
inline constexpr std::size_t kFntOffset = 0x040;
inline constexpr std::size_t kFntSize = 0x044;
inline constexpr std::size_t kFatOffset = 0x048;
inline constexpr std::size_t kFatSize = 0x04C;
inline constexpr std::size_t kIconOffset = 0x068;
inline constexpr std::size_t kSecureAreaCrc = 0x06C;
inline constexpr std::size_t kUsedSize = 0x080;
inline constexpr std::size_t kHeaderCrc = 0x15E;
inline constexpr std::size_t kArm9iOffset = 0x1C0;  // DSi only, as the three below
inline constexpr std::size_t kArm9iSize = 0x1CC;
inline constexpr std::size_t kArm7iOffset = 0x1D0;
inline constexpr std::size_t kArm7iSize = 0x1DC;
inline constexpr std::size_t kDsiUsedSize = 0x210;  // beyond the 512 bytes the record keeps
}  // namespace header

// The first bytes that tell a ROM's used size: the header and the DSi used size.
inline constexpr std::size_t kRomHeadSize = header::kDsiUsedSize + 4;

struct NDS_RomRecType {
  std::array<std::uint8_t, kBannerSize> banner{};
  std::array<std::uint8_t, kHeaderSize> header{};
  std::string fileName;
};

using RomRecord = std::unique_ptr<NDS_RomRecType>;

// Never fails for a missing, locked or short file (header and banner stay zero); raises
// IoError when the icon/title offset is 2^31 or more.
RomRecord OpenRom(const std::string& path);
void CloseRom(RomRecord& rom);
// OpenRom through a descriptor the caller keeps open; `name` is the file's name for messages.
RomRecord ReadRom(const UniqueFd& file, const std::string& name);

std::string RomKey(const NDS_RomRecType& rom);

// The length the file can be cut to. 0 when it cannot be opened; raises IoError for a used
// size of 2^31 or more. For a DSi ROM the DSi area counts as used.
std::int32_t TrimmedSize(const NDS_RomRecType& rom);
bool HasWifiBlock(const NDS_RomRecType& rom);
// The two above through the caller's descriptor: no second opening by name.
std::int32_t TrimmedSize(const NDS_RomRecType& rom, const UniqueFd& file);
bool HasWifiBlock(const NDS_RomRecType& rom, const UniqueFd& file);
// The two above for an image of `length` bytes of which `file` holds the first RomReadsEnd
// bytes or more, as an unpack writes it.
std::int32_t TrimmedSize(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length);
bool HasWifiBlock(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length);
// One past the last byte ReadRom, TrimmedSize and HasWifiBlock read of an image of `length`
// bytes (never beyond it). `rom` must have been read from at least the first kRomHeadSize bytes.
std::int64_t RomReadsEnd(const NDS_RomRecType& rom, const UniqueFd& file, std::int64_t length);
// One past the last byte the header itself names: the header, the ARM9 and ARM7 binaries,
// the file name and allocation tables, the icon/title block and, for a DSi ROM, the ARM9i
// and ARM7i binaries. A cut below it would lose part of the game.
std::int64_t HeaderExtentsEnd(const NDS_RomRecType& rom);
std::int64_t ChipCapacity(const NDS_RomRecType& rom);

// Little-endian header fields.
std::uint32_t ReadLe32(const std::uint8_t* bytes);
std::uint16_t ReadLe16(const std::uint8_t* bytes);

// DS header CRC-16 (poly 0xA001 reflected, initial value 0xFFFF).
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);
// Whether the CRC-16 at 0x15E matches bytes 0x000–0x15D.
bool HeaderChecksumValid(const NDS_RomRecType& rom);
// Unit code 0x02 or 0x03: the image carries a DSi area.
bool IsDsiRom(const NDS_RomRecType& rom);

}  // namespace kelvra
