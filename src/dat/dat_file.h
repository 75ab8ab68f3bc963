#pragma once
// A DAT file in the Logiqx XML format (the lists No-Intro and others publish): the ROMs it
// names with their sizes and hashes, indexed for identification by content.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvra {

using Sha1Digest = std::array<std::uint8_t, 20>;

// A DAT that cannot be read or does not follow the format; the message names the file and
// the place.
class DatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DatRom {
  std::string game;  // the <game> name
  std::string name;  // the <rom> name
  std::int64_t size = 0;
  std::uint32_t crc32 = 0;
  bool hasSha1 = false;
  Sha1Digest sha1{};
  std::string serial;  // the rom's or the game's serial, where the DAT gives one
};

class DatFile {
 public:
  // Raises DatError for a missing or unreadable file, broken XML, a root other than
  // <datafile>, or a <rom> without a valid size and crc.
  static DatFile Load(const std::string& path);
  // The same for DAT text in memory; `origin` names it in error messages.
  static DatFile Parse(std::string_view text, const std::string& origin);

  [[nodiscard]] const std::vector<DatRom>& Roms() const { return roms_; }
  // Every distinct ROM size, ascending.
  [[nodiscard]] const std::vector<std::int64_t>& Sizes() const { return sizes_; }
  // The ROMs of this size and CRC-32.
  [[nodiscard]] std::vector<const DatRom*> WithCrc(std::int64_t size, std::uint32_t crc) const;
  // The ROMs whose serial is the game code, alone or as one part of a serial such as "NTR-AXYE-USA".
  [[nodiscard]] std::vector<const DatRom*> WithSerial(std::string_view gameCode) const;

 private:
  static DatFile ParseInPlace(std::string& text, const std::string& origin);
  void Index();

  std::vector<DatRom> roms_;
  std::vector<std::int64_t> sizes_;
  std::unordered_multimap<std::uint64_t, std::size_t> byCrc_;  // size and CRC in one key
  std::unordered_multimap<std::string, std::size_t> bySerialPart_;
};

// Lower-case hexadecimal.
std::string HexText(const std::uint8_t* bytes, std::size_t count);
std::string Crc32Text(std::uint32_t crc);

}  // namespace kelvra
