#pragma once
// A RAR volume set is one source: its volumes are found, renamed and deleted together.

#include <string>
#include <vector>

namespace kelvra {

// The volumes of the set whose first volume is `path` ("NAME.part1.rar" with the other
// "NAME.partN.rar" beside it, or "NAME.rar" with "NAME.r00", "NAME.r01", …), `path` first;
// `path` alone when it begins no set.
std::vector<std::string> RarVolumesOf(const std::string& path);

// The name of `volume` (one of the set of `first`) when the set takes the base name
// `newBase`: the part number or ".rNN" extension is kept.
std::string VolumeNameFor(const std::string& first, const std::string& volume, const std::string& newBase);

// Renames every volume to VolumeNameFor(…, newBase) in its folder, never over a file that
// is there; when one fails, those already renamed take their old names back. True when all
// were renamed.
bool RenameVolumes(const std::vector<std::string>& volumes, const std::string& newBase);

}  // namespace kelvra
