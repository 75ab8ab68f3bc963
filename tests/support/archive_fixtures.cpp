#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <stdexcept>

#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "util/scratch_folder.h"

namespace fs = std::filesystem;

namespace kelvra::test {

namespace {

void Check(archive* a, int r, const char* what) {
  if (r < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (text != nullptr ? text : "?"));
  }
}

void WriteWith(const std::string& path, const std::vector<FixtureEntry>& entries, bool zip,
               const std::string& passphrase) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  archive* a = archive_write_new();
  Check(a, zip ? archive_write_set_format_zip(a) : archive_write_set_format_7zip(a), "format");
  if (!passphrase.empty()) {
    Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
    Check(a, archive_write_set_passphrase(a, passphrase.c_str()), "passphrase");
  }
  Check(a, archive_write_open_filename(a, path.c_str()), "open");
  for (const FixtureEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case FixtureEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case FixtureEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case FixtureEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, std::string(e.data.begin(), e.data.end()).c_str());
        break;
    }
    Check(a, archive_write_header(a, entry), "header");
    if (e.kind == FixtureEntry::Kind::File && !e.data.empty()) {
      if (archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size())) {
        Check(a, ARCHIVE_FATAL, "data");
      }
    }
    archive_entry_free(entry);
  }
  Check(a, archive_write_close(a), "close");
  archive_write_free(a);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8U));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFU);
  Put16(out, v >> 16U);
}

}  // namespace

FixtureEntry FileEntry(std::string name, const std::string& text) {
  return {std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), FixtureEntry::Kind::File};
}
FixtureEntry FileEntry(std::string name, std::vector<std::uint8_t> data) {
  return {std::move(name), std::move(data), FixtureEntry::Kind::File};
}
FixtureEntry FolderEntry(std::string name) {
  return {std::move(name), {}, FixtureEntry::Kind::Folder};
}
FixtureEntry LinkEntry(std::string name, const std::string& target) {
  return {std::move(name), std::vector<std::uint8_t>(target.begin(), target.end()), FixtureEntry::Kind::Symlink};
}

void WriteZip(const std::string& path, const std::vector<FixtureEntry>& entries, const std::string& passphrase) {
  WriteWith(path, entries, true, passphrase);
}

void WriteSevenZip(const std::string& path, const std::vector<FixtureEntry>& entries) {
  WriteWith(path, entries, false, {});
}

std::vector<std::uint8_t> BuildStoredZip(const std::vector<RawZipEntry>& entries) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> central;
  for (const RawZipEntry& e : entries) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = Crc32(e.data.data(), e.data.size());
    const std::uint32_t size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
    Put32(out, 0x04034B50);
    Put16(out, 10);  // version needed
    Put16(out, 0);   // flags
    Put16(out, 0);   // stored
    Put32(out, 0x5A210000);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    Put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());

    Put32(central, 0x02014B50);
    Put16(central, 0x031E);  // made by: Unix, 3.0
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0x5A210000);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0100644U << 16U);  // a regular file
    Put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

std::vector<std::string> ListTree(const std::string& folder, bool withMarker) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!withMarker && it->path().filename() == kScratchMarkerName) {
      continue;  // the scratch folder's own marker, part of the folder rather than its content
    }
    std::string name = fs::relative(it->path(), folder).generic_string();
    if (it->is_directory() && !it->is_symlink()) {
      name += "/";
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const char* ExtensionOf(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip:
      return ".zip";
    case ArchiveKind::Rar:
      return ".rar";
    case ArchiveKind::SevenZip:
      return ".7z";
  }
  return "";
}

std::string KindName(ArchiveKind kind) {
  return kind == ArchiveKind::Zip ? "Zip" : kind == ArchiveKind::Rar ? "Rar" : "SevenZip";
}

void WriteArchive(ArchiveKind kind, const std::string& path, const std::vector<FixtureEntry>& entries) {
  if (kind == ArchiveKind::Zip) {
    WriteZip(path, entries);
  } else if (kind == ArchiveKind::SevenZip) {
    WriteSevenZip(path, entries);
  } else {
    RarSpec spec;
    for (const FixtureEntry& e : entries) {
      RarEntry entry;
      entry.name = e.name;
      entry.data = e.data;
      entry.directory = e.kind == FixtureEntry::Kind::Folder;
      entry.symlink = e.kind == FixtureEntry::Kind::Symlink;
      spec.entries.push_back(entry);
    }
    WriteBytes(path, BuildRar(RarVersion::Rar5, spec));
  }
}

}  // namespace kelvra::test
