#pragma once
// Stored (uncompressed) RAR archives for tests, in the RAR 4 and RAR 5 formats, written
// from the formats' public descriptions. Enough for folders, comments, volume sets and the
// damaged and hostile archives the extraction must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::test {

struct RarEntry {
  std::string name;  // stored name, folders separated by "/"
  std::vector<std::uint8_t> data;
  bool directory = false;
  bool encrypted = false;                     // flagged as encrypted; the data stays plain
  bool badCrc = false;                        // the stored CRC does not match the data
  bool symlink = false;                       // a Unix link whose target is `data`
  std::optional<std::uint32_t> unixMode;      // stored by a Unix host with this mode (0 to 0777)
  bool readOnly = false;                      // stored by Windows with the read-only attribute
  std::optional<std::uint64_t> declaredSize;  // unpacked size other than data.size()
};

struct RarSpec {
  std::vector<RarEntry> entries;
  std::string comment;  // archive comment; none when empty
};

enum class RarVersion { Rar4, Rar5 };

std::vector<std::uint8_t> BuildRar(RarVersion version, const RarSpec& spec);

// A volume set ("name.part1.rar", ...): the entries' data is cut into parts of at most
// `partSize` bytes, each volume holding the next part. One vector per volume.
std::vector<std::vector<std::uint8_t>> BuildRarVolumes(RarVersion version, const RarSpec& spec, std::size_t partSize);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace kelvra::test
