#pragma once
// Synthetic DS ROM images for tests: any header field, a correct header checksum unless told
// otherwise, an icon/title block, an optional wireless block and DSi area, 0x00 or 0xFF fill.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra::test {

struct RomSpec {
  std::string title = "SPACEGAME";
  std::string gameCode = "AXYE";  // four bytes, zero bytes allowed
  std::uint8_t unitCode = 0;
  std::uint8_t capacity = 7;
  std::uint16_t secureAreaCrc = 0x0A3F;
  std::uint32_t usedSize = 0x10000;
  std::uint32_t iconOffset = 0x1000;  // 0: no icon/title block
  bool wifiBlock = false;
  std::uint32_t dsiUsedSize = 0;  // header field at 0x210; the DSi area is filled with data
  std::uint64_t fileSize = 0x20000;
  std::uint8_t fill = 0xFF;
  bool validChecksum = true;
};

// The ROMs the tests share. Data up to `usedSize` of a `fileSize` image and `fill` after it,
// which a trim cuts; by default 64 KiB of 192 KiB, a cut that saves 0.13 MB.
RomSpec RomOfSize(std::uint32_t usedSize = 0x10000, std::uint64_t fileSize = 0x30000, bool wifi = false,
                  std::uint8_t fill = 0xFF);
// 64 KiB of 256 KiB, titled `title`: a cut saves 196608 bytes.
RomSpec Rom256KiB(const std::string& title = RomSpec{}.title);
// The whole image of a 256 KiB chip (capacity byte 1), 64 KiB of data and `fill` after it:
// what an untrim gives back.
RomSpec WholeChipRom(std::uint8_t fill);

std::vector<std::uint8_t> BuildRom(const RomSpec& spec);
void WriteRom(const std::string& path, const RomSpec& spec);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

// Files named .nds that are no ROM: `size` bytes of repeated prose, and `size` bytes of
// pseudo-random data, the same for the same seed.
std::vector<std::uint8_t> ProseBytes(std::size_t size);
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed);

}  // namespace kelvra::test
