#pragma once
// Zip and 7z fixtures written with libarchive, and a hand-made stored zip for entries that
// libarchive would not write (sizes that lie, names no writer produces).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_kind.h"

namespace kelvra::test {

struct FixtureEntry {
  std::string name;
  std::vector<std::uint8_t> data;
  enum class Kind { File, Folder, Symlink } kind = Kind::File;  // a link's target is `data`
};

FixtureEntry FileEntry(std::string name, const std::string& text);
FixtureEntry FileEntry(std::string name, std::vector<std::uint8_t> data);
FixtureEntry FolderEntry(std::string name);
FixtureEntry LinkEntry(std::string name, const std::string& target);

// `passphrase` non-empty: every file entry is encrypted (zip only).
void WriteZip(const std::string& path, const std::vector<FixtureEntry>& entries, const std::string& passphrase = {});
void WriteSevenZip(const std::string& path, const std::vector<FixtureEntry>& entries);

struct RawZipEntry {
  std::string name;
  std::vector<std::uint8_t> data;
  std::optional<std::uint32_t> declaredSize{};  // both sizes in the headers, instead of data.size()
  bool deflate = false;                         // raw deflate by zlib, else stored
  bool descriptor = false;                      // sizes and CRC after the data (flag bit 3)
  bool zip64 = false;                           // 32-bit fields all ones, the values in zip64 extras
  std::optional<std::uint32_t> crc{};           // instead of the data's own
  // Changes the packed bytes before they are written (the sizes in the headers follow them).
  std::function<void(std::vector<std::uint8_t>&)> damage{};
};
// A zip of these entries, byte by byte as the format describes it; with a zip64 entry it ends
// with the zip64 end records.
std::vector<std::uint8_t> BuildZip(const std::vector<RawZipEntry>& entries);
// The same, for entries that are stored.
std::vector<std::uint8_t> BuildStoredZip(const std::vector<RawZipEntry>& entries);

const char* ExtensionOf(ArchiveKind kind);  // ".zip", ".rar", ".7z"
std::string KindName(ArchiveKind kind);     // for test names
// Writes an archive of this kind (RAR 5 for ".rar") holding the entries.
void WriteArchive(ArchiveKind kind, const std::string& path, const std::vector<FixtureEntry>& entries);

// Names of everything below `folder`, relative, sorted, folders ending in "/"; the scratch
// folder's marker file is listed only `withMarker`.
std::vector<std::string> ListTree(const std::string& folder, bool withMarker = false);

}  // namespace kelvra::test
