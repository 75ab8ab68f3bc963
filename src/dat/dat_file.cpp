/*
 * Turns DAT text into a list of ROM records and builds lookups by size and CRC, by serial part and
 * by distinct size. Load and Parse both end in ParseInPlace, which checks the root element, reads
 * each rom through ReadRom and calls Index once the list is complete. The lookups hold positions
 * in the list, while the queries return pointers into it, so the DatFile must outlive those
 * results. One malformed rom raises DatError and no partial DatFile is returned.
 */
#include "dat/dat_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <pugixml.hpp>

#include "util/file_replace.h"
#include "util/io_error.h"

namespace kelvra {

namespace {

// Puts the size above the CRC. Only the low 32 bits of the size survive the shift, so sizes 0 and
// 2^32 with the same CRC share a key, and WithCrc has to compare both fields again.
std::uint64_t CrcKey(std::int64_t size, std::uint32_t crc) {
  return (static_cast<std::uint64_t>(size) << 32U) ^ crc;
}

// Accepts the text only when the number uses all of it: "12x" stops at the x and fails, as do
// empty text and a value too large for Number.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Two digits make one byte, so 40 characters are required. The digest may be partly written when
// this returns false; ReadRom then throws the record away.
bool ParseSha1(std::string_view text, Sha1Digest& digest) {
  if (text.size() != 2 * digest.size()) {
    return false;
  }
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (!ParseNumber(text.substr(2 * i, 2), digest[i], 16)) {
      return false;
    }
  }
  return true;
}

std::size_t LineOf(std::string_view text, std::ptrdiff_t offset) {
  // Clamping keeps the end inside the text whatever offset the parser reports.
  const auto end = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
  return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

DatRom ReadRom(const pugi::xml_node& game, const pugi::xml_node& rom, const std::string& origin) {
  DatRom result;
  result.game = game.attribute("name").as_string();
  result.name = rom.attribute("name").as_string();
  const std::string where = "DAT file " + origin + ": rom \"" + result.name + "\" of game \"" + result.game + "\"";
  // A signed parse accepts "-5", hence the separate check for a negative size.
  if (!ParseNumber(std::string_view(rom.attribute("size").as_string()), result.size, 10) || result.size < 0) {
    throw DatError(where + " has no valid size");
  }
  const std::string_view crc = rom.attribute("crc").as_string();
  // The length is checked because the parse alone would also take a shorter number such as "1a2b".
  if (crc.size() != 8 || !ParseNumber(crc, result.crc32, 16)) {
    throw DatError(where + " has no valid crc");
  }
  // A missing sha1 is allowed and leaves hasSha1 false, so matching relies on size and CRC. One
  // that is present but malformed, even empty, is an error.
  if (const pugi::xml_attribute sha1 = rom.attribute("sha1")) {
    if (!ParseSha1(sha1.as_string(), result.sha1)) {
      throw DatError(where + " has an invalid sha1");
    }
    result.hasSha1 = true;
  }
  result.serial = rom.attribute("serial").as_string();
  // The rom's own serial wins, then the game's attribute, then the text of the game's serial
  // element; with none of them it stays empty.
  if (result.serial.empty()) {
    result.serial = game.attribute("serial").as_string(game.child_value("serial"));
  }
  return result;
}

// The parts of a serial such as "NTR-AXYE-USA" that can be a game code: four letters or digits.
std::vector<std::string> SerialParts(const std::string& serial) {
  std::vector<std::string> parts;
  std::string part;
  // The added space ends the last run: without it "AXYE" alone would never reach the branch that
  // stores a part.
  for (const char c : serial + ' ') {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      part += c;
    } else {
      if (part.size() == 4) {
        parts.push_back(part);
      }
      part.clear();
    }
  }
  return parts;
}

}  // namespace

DatFile DatFile::Load(const std::string& path) {
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const IoError& e) {
    // Rethrown as DatError so that callers handle one type for every unusable DAT.
    throw DatError(std::string("Cannot read DAT file ") + e.what());
  }
  return ParseInPlace(text, path);
}

DatFile DatFile::Parse(std::string_view text, const std::string& origin) {
  std::string copy(text);
  return ParseInPlace(copy, origin);
}

DatFile DatFile::ParseInPlace(std::string& text, const std::string& origin) {
  // The nodes point into text, so text must stay alive and unchanged while they are read. ReadRom
  // copies what it keeps into strings, and the result needs neither afterwards.
  pugi::xml_document document;
  // The parse rewrites the buffer it is given: no second copy of a DAT of several megabytes.
  const pugi::xml_parse_result parsed = document.load_buffer_inplace(text.data(), text.size());
  if (!parsed) {
    throw DatError("DAT file " + origin + " is not valid XML: " + parsed.description() + " at line " +
                   std::to_string(LineOf(text, parsed.offset)));
  }
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "datafile") {
    throw DatError("DAT file " + origin + " is not a Logiqx DAT: its root element is <" + root.name() +
                   ">, not <datafile>");
  }
  DatFile dat;
  for (const pugi::xml_node game : root.children()) {
    // Older DATs call a game a machine.
    if (std::string_view(game.name()) != "game" && std::string_view(game.name()) != "machine") {
      continue;
    }
    for (const pugi::xml_node rom : game.children("rom")) {
      dat.roms_.push_back(ReadRom(game, rom, origin));
    }
  }
  dat.Index();
  return dat;
}

void DatFile::Index() {
  byCrc_.reserve(roms_.size());
  bySerialPart_.reserve(roms_.size());
  for (std::size_t i = 0; i < roms_.size(); ++i) {
    const DatRom& rom = roms_[i];
    byCrc_.emplace(CrcKey(rom.size, rom.crc32), i);
    sizes_.push_back(rom.size);
    for (std::string& part : SerialParts(rom.serial)) {
      bySerialPart_.emplace(std::move(part), i);
    }
  }
  // Sorted first because unique drops only neighbouring duplicates; MatchInDat's binary search
  // needs the order too.
  std::sort(sizes_.begin(), sizes_.end());
  sizes_.erase(std::unique(sizes_.begin(), sizes_.end()), sizes_.end());
}

std::vector<const DatRom*> DatFile::WithCrc(std::int64_t size, std::uint32_t crc) const {
  std::vector<const DatRom*> found;
  const auto [first, last] = byCrc_.equal_range(CrcKey(size, crc));
  for (auto it = first; it != last; ++it) {
    const DatRom& rom = roms_[it->second];
    // Weeds out ROMs that merely share the key.
    if (rom.size == size && rom.crc32 == crc) {
      found.push_back(&rom);
    }
  }
  return found;
}

std::vector<const DatRom*> DatFile::WithSerial(std::string_view gameCode) const {
  std::vector<const DatRom*> found;
  const auto [first, last] = bySerialPart_.equal_range(std::string(gameCode));
  for (auto it = first; it != last; ++it) {
    found.push_back(&roms_[it->second]);
  }
  // The pointers all lead into one vector, so address order is list order. A serial that repeats a
  // part, such as "AXYE-AXYE", finds its ROM twice, and the duplicate goes here.
  std::sort(found.begin(), found.end());  // in DAT order
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string HexText(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // High half first: 0xA5 becomes "a5".
    text += kDigits[bytes[i] >> 4U];
    text += kDigits[bytes[i] & 0xFU];
  }
  return text;
}

std::string Crc32Text(std::uint32_t crc) {
  // Most significant byte first and always eight digits, so 0x1A2B gives "00001a2b".
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(crc >> 24U), static_cast<std::uint8_t>(crc >> 16U),
                                static_cast<std::uint8_t>(crc >> 8U), static_cast<std::uint8_t>(crc)};
  return HexText(bytes, 4);
}

}  // namespace kelvra
