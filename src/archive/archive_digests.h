#pragma once
// Reading back what an archive holds, to check that a ROM really arrived in it.

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "util/file_digest.h"

namespace kelvra {

// Name, size and CRC-32 of every file entry, in archive order, from the bytes as they
// unpack; nullopt when the archive cannot be read to its end.
std::optional<std::vector<FileDigest>> ZipEntryDigests(const std::string& archivePath);
std::optional<std::vector<FileDigest>> SevenZipEntryDigests(const std::string& archivePath);
// The same for an archive of any kind the program reads, RAR included.
std::optional<std::vector<FileDigest>> ArchiveEntryDigests(ArchiveKind kind, const std::string& archivePath);

}  // namespace kelvra
