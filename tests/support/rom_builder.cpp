/*
 * Builds DS ROM images in memory from a RomSpec and moves bytes and text between memory and files.
 * BuildRom works in layers over an image of fill bytes: patterned data, the header, the DSi size
 * field, the icon block and last the wireless block, so a later layer overwrites an earlier one
 * where they meet. The file helpers all pass through WriteBytes and ReadBytes, which throw when
 * the stream reports a failure.
 */
#include "support/rom_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rom/nds_rom.h"

namespace kelvra::test {

namespace {

// Low byte first: 0x0A3F with width 2 is stored as 3F 0A. The caller makes sure that offset +
// width lies inside the image.
void PutLe(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Content that is neither fill value, so a wrong cut shows.
std::uint8_t Pattern(std::size_t i) {
  return static_cast<std::uint8_t>(0x20 + (i * 7 + i / 251) % 0xC0);
}

}  // namespace

RomSpec RomOfSize(std::uint32_t usedSize, std::uint64_t fileSize, bool wifi, std::uint8_t fill) {
  RomSpec spec;
  spec.usedSize = usedSize;
  spec.fileSize = fileSize;
  spec.wifiBlock = wifi;
  spec.fill = fill;
  return spec;
}

RomSpec Rom256KiB(const std::string& title) {
  RomSpec spec = RomOfSize(0x10000, 0x40000);
  spec.title = title;
  return spec;
}

RomSpec WholeChipRom(std::uint8_t fill) {
  RomSpec spec = Rom256KiB();
  // The capacity byte has to agree with the file size: 128 KiB shifted left by 1 is the 0x40000 of
  // Rom256KiB.
  spec.capacity = 1;
  spec.fill = fill;
  return spec;
}

std::vector<std::uint8_t> BuildRom(const RomSpec& spec) {
  std::vector<std::uint8_t> bytes(spec.fileSize, spec.fill);
  const std::size_t used = std::min<std::uint64_t>(spec.usedSize, spec.fileSize);
  const bool dsi = (spec.unitCode & 0x02U) != 0;
  // On a DSi image the data reaches to the larger of both sizes: usedSize 0x10000 and dsiUsedSize
  // 0x18000 end it at 0x18000, or at the end of the file if that comes first.
  const std::size_t dataEnd =
      std::min<std::uint64_t>(dsi ? std::max(spec.usedSize, spec.dsiUsedSize) : spec.usedSize, spec.fileSize);
  for (std::size_t i = std::min<std::size_t>(0x200, dataEnd); i < dataEnd; ++i) {
    bytes[i] = Pattern(i);
  }
  if (bytes.size() >= 0x200) {
    // Clearing the header pads short texts with zeros: SPACEGAME fills nine of the twelve title
    // bytes.
    std::fill_n(bytes.begin(), 0x200, std::uint8_t{0});
    std::copy_n(spec.title.begin(), std::min<std::size_t>(spec.title.size(), 12), bytes.begin());
    std::copy_n(spec.gameCode.begin(), std::min<std::size_t>(spec.gameCode.size(), 4), bytes.begin() + 0x0C);
    bytes[0x12] = spec.unitCode;
    bytes[0x14] = spec.capacity;
    PutLe(bytes, 0x68, spec.iconOffset, 4);
    PutLe(bytes, 0x6C, spec.secureAreaCrc, 2);
    PutLe(bytes, 0x80, spec.usedSize, 4);
    // The checksum covers bytes 0 to 0x15D, so the fields above must be in place first. XOR with a
    // nonzero value yields a different number for every crc, so the invalid case cannot match by
    // chance.
    const std::uint16_t crc = Crc16(bytes.data(), 0x15E);
    PutLe(bytes, 0x15E, spec.validChecksum ? crc : static_cast<std::uint16_t>(crc ^ 0x5A5A), 2);
  }
  if (spec.dsiUsedSize != 0 && bytes.size() >= 0x214) {
    PutLe(bytes, 0x210, spec.dsiUsedSize, 4);
  }
  if (spec.iconOffset != 0 && spec.iconOffset + kBannerSize <= bytes.size()) {
    for (std::size_t i = 0; i < kBannerSize; ++i) {
      bytes[spec.iconOffset + i] = static_cast<std::uint8_t>(0x80 + i % 0x40);
    }
  }
  if (spec.wifiBlock) {
    // The block follows the data directly, at 0x10000 for a default usedSize without a DSi area.
    // Its 136 bytes take values from 0x01 to 0x70, so they match neither 0x00 nor 0xFF fill, and
    // are cut off at the end of the image.
    const std::size_t at = dsi && spec.dsiUsedSize >= spec.usedSize ? spec.dsiUsedSize : used;
    for (std::size_t i = 0; i < 136 && at + i < bytes.size(); ++i) {
      bytes[at + i] = static_cast<std::uint8_t>(0x01 + i % 0x70);
    }
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write fixture " + path);
  }
}

void WriteRom(const std::string& path, const RomSpec& spec) {
  WriteBytes(path, BuildRom(spec));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  // One read of the whole file: byte-wise stream iteration is slow in a debug build.
  in.seekg(0, std::ios::end);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return bytes;
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> ProseBytes(std::size_t size) {
  const std::string words = "These are my notes, not a game. ";
  std::vector<std::uint8_t> text(size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<std::uint8_t>(words[i % words.size()]);
  }
  return text;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> noise(size);
  for (auto& byte : noise) {
    // Bits 16 to 23 are used because the low bits of such a generator repeat in short cycles.
    seed = seed * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(seed >> 16U);
  }
  return noise;
}

}  // namespace kelvra::test
