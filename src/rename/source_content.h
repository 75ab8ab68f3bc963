#pragma once
// What a source archive holds, read from the archive itself: the ROMs and saves that must be
// somewhere after a repack before the source may go, and the reasons it must stay anyway.

#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "util/file_digest.h"

namespace kelvra {

struct SourceContent {
  std::vector<FileDigest> roms;    // every ".nds" entry, of the source and of the archive inside it
  std::vector<FileDigest> saves;   // every ".sav" entry, likewise
  std::vector<FileDigest> others;  // every other file (a readme, an emulator save, a patch), likewise
  std::string keepReason;          // why the source stays whatever its output holds; empty when none
};

// Lists `source` and, when it holds one, the archive inside it, read from its unpacked copy
// in `scratch` (so call this after the source was unpacked, before the archive inside is).
SourceContent ReadSourceContent(ArchiveKind kind, const std::string& source, const std::string& scratch);

// Whether `held` has an entry of these bytes, whatever its name.
bool HoldsBytes(const std::vector<FileDigest>& held, const FileDigest& wanted);

}  // namespace kelvra
