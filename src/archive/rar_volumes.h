#pragma once
// A RAR volume set is one source: its volumes are found, renamed and deleted together.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvra {

// What a RAR archive's main header says of its place in a volume set.
struct RarVolumeFlags {
  int version = 0;      // 4 (RAR 1.5 to 4) or 5
  bool volume = false;  // one volume of a set
  bool first = false;   // the set's first volume
  // The volume's place in its set (the first is 0), where the main header tells it (RAR 5).
  std::optional<std::uint64_t> number;
};

// The flags of the RAR archive at `path`; nullopt when it is no RAR archive or its headers
// cannot be read (encrypted).
std::optional<RarVolumeFlags> ReadRarVolumeFlags(const std::string& path);

// The volumes of the set whose first volume is `path`, `path` first; `path` alone when its
// own header does not say it is a set's first volume. A file beside it is taken by name
// ("NAME.part1.rar" with the other "NAME.partN.rar", or "NAME.rar" with "NAME.r00",
// "NAME.r01", …) only when its header says it is a later volume of the same format, at the
// place its name gives where the header holds the number.
std::vector<std::string> RarVolumesOf(const std::string& path);

// The name of `volume` (one of the set of `first`) when the set takes the base name
// `newBase`: the part number or ".rNN" extension is kept.
std::string VolumeNameFor(const std::string& first, const std::string& volume, const std::string& newBase);

// Renames every volume to VolumeNameFor(…, newBase) in its folder, never over a file that
// is there; when one fails, those already renamed take their old names back. True when all
// were renamed.
bool RenameVolumes(const std::vector<std::string>& volumes, const std::string& newBase);

}  // namespace kelvra
