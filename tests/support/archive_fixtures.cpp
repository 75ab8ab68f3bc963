/*
 * Makes archives for the tests and lists folder trees for comparison. WriteWith drives libarchive
 * for ordinary zip and 7z files, WriteArchive adds RAR through BuildRar, and BuildZip writes zip
 * bytes by hand so that headers can disagree with the data. In BuildZip each entry passes through
 * FieldsOf once, and the result feeds both its local header and its central record, which keeps
 * the two in step. Errors reported by libarchive or zlib are thrown as std::runtime_error.
 */
#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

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

// Result codes of libarchive get more negative as they get worse, so warnings pass and only failed
// or fatal results throw. The error text can be null, which must not reach std::string.
void Check(archive* a, int r, const char* what) {
  if (r < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (text != nullptr ? text : "?"));
  }
}

void WriteWith(const std::string& path, const std::vector<FixtureEntry>& entries, bool zip,
               const std::string& passphrase) {
  // Names are converted by libarchive through the C locale of the process, so names outside ASCII
  // need a UTF-8 one. The change outlasts this call.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  archive* a = archive_write_new();
  Check(a, zip ? archive_write_set_format_zip(a) : archive_write_set_format_7zip(a), "format");
  // The order is format, then options and passphrase, then open, as libarchive takes these
  // settings before the archive is opened. The option is addressed to the zip module, so only
  // WriteZip passes a passphrase on.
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
      // The call returns the number of bytes taken, not a status, so a short count is turned into
      // a fatal result, which makes Check throw.
      if (archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size())) {
        Check(a, ARCHIVE_FATAL, "data");
      }
    }
    archive_entry_free(entry);
  }
  Check(a, archive_write_close(a), "close");
  archive_write_free(a);
}

// Writes the low byte first, as zip needs, and drops the bits above 16. Put32 and Put64 build on
// this order, so 0x04034B50 becomes 50 4B 03 04.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8U));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFU);
  Put16(out, v >> 16U);
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32U));
}

// Raw deflate (no zlib header), as zip stores it.
std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // This is room for the worst case, so a single deflate call with Z_FINISH can end the stream;
  // the spare bytes are cut off afterwards.
  std::vector<std::uint8_t> out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<std::uint8_t*>(data.data());  // NOLINT: zlib's API is not const
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Comes before the result is checked, so that zlib's memory is freed when this throws as well.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("deflate failed");
  }
  out.resize(stream.total_out);
  return out;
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

namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// What the headers of one entry say, worked out once.
struct ZipFields {
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> packed;
  std::uint32_t size = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t flags = 0;
  std::uint32_t method = 0;
  std::uint32_t needed = 20;
};

// Unless overridden, CRC and size come from the unpacked data, so they do not follow what damage
// does to the packed bytes. The packed size is counted after the damage and so matches what is
// written, except in the stored case below.
ZipFields FieldsOf(const RawZipEntry& e) {
  ZipFields f;
  f.crc = e.crc.value_or(static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
  f.packed = e.deflate ? RawDeflate(e.data) : e.data;
  if (e.damage) {
    e.damage(f.packed);
  }
  f.size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
  f.packedSize = static_cast<std::uint32_t>(f.packed.size());
  // A stored entry has two equal sizes, so a false size goes into both: 10 bytes declared as 1000
  // give 1000 twice, with 10 bytes following. A deflated entry keeps its true packed size.
  if (!e.deflate && e.declaredSize) {
    f.packedSize = *e.declaredSize;
  }
  // Bit 3 says that a descriptor follows the data, method 8 is deflate and 0 is stored. The
  // versions 45 and 20 mean 4.5, which zip64 needs, and 2.0.
  f.flags = e.descriptor ? 0x0008 : 0;
  f.method = e.deflate ? 8 : 0;
  f.needed = e.zip64 ? 45 : 20;
  return f;
}

// A 32-bit size field: all ones when the zip64 extra holds it, 0 when a descriptor follows.
std::uint32_t SizeField(const RawZipEntry& e, std::uint32_t value, bool local) {
  // Zip64 is tested first, so a local header with both flags has all ones here and its zeros in
  // the zip64 extra.
  if (e.zip64) {
    return kAllOnes;
  }
  return local && e.descriptor ? 0 : value;
}

void PutLocalEntry(std::vector<std::uint8_t>& out, const RawZipEntry& e, const ZipFields& f) {
  std::vector<std::uint8_t> extra;
  if (e.zip64) {
    // The extra holds the unpacked size before the packed one, the reverse of the 32-bit header
    // fields. Its length is 16 for two 64-bit values; the central one has 24 because the offset is
    // added.
    Put16(extra, 0x0001);
    Put16(extra, 16);
    Put64(extra, e.descriptor ? 0 : f.size);
    Put64(extra, e.descriptor ? 0 : f.packedSize);
  }
  Put32(out, 0x04034B50);
  Put16(out, f.needed);
  Put16(out, f.flags);
  Put16(out, f.method);
  Put32(out, 0x5A210000);
  Put32(out, e.descriptor ? 0 : f.crc);
  Put32(out, SizeField(e, f.packedSize, true));
  Put32(out, SizeField(e, f.size, true));
  Put16(out, static_cast<std::uint32_t>(e.name.size()));
  Put16(out, static_cast<std::uint32_t>(extra.size()));
  out.insert(out.end(), e.name.begin(), e.name.end());
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), f.packed.begin(), f.packed.end());
  if (!e.descriptor) {
    return;
  }
  Put32(out, 0x08074B50);
  Put32(out, f.crc);
  if (e.zip64) {
    Put64(out, f.packedSize);
    Put64(out, f.size);
  } else {
    Put32(out, f.packedSize);
    Put32(out, f.size);
  }
}

void PutCentralRecord(std::vector<std::uint8_t>& central, const RawZipEntry& e, const ZipFields& f,
                      std::uint64_t offset) {
  std::vector<std::uint8_t> extra;
  if (e.zip64) {
    Put16(extra, 0x0001);
    Put16(extra, 24);
    Put64(extra, f.size);
    Put64(extra, f.packedSize);
    Put64(extra, offset);
  }
  Put32(central, 0x02014B50);
  Put16(central, 0x031E);  // made by: Unix, 3.0
  Put16(central, f.needed);
  Put16(central, f.flags);
  Put16(central, f.method);
  Put32(central, 0x5A210000);
  Put32(central, f.crc);
  Put32(central, SizeField(e, f.packedSize, false));
  Put32(central, SizeField(e, f.size, false));
  Put16(central, static_cast<std::uint32_t>(e.name.size()));
  Put16(central, static_cast<std::uint32_t>(extra.size()));
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 0);
  // The Unix mode belongs in the upper 16 bits of the external attributes, hence the shift.
  Put32(central, 0100644U << 16U);  // a regular file
  Put32(central, e.zip64 ? kAllOnes : static_cast<std::uint32_t>(offset));
  central.insert(central.end(), e.name.begin(), e.name.end());
  central.insert(central.end(), extra.begin(), extra.end());
}

void PutZip64End(std::vector<std::uint8_t>& out, std::uint64_t entries, std::uint64_t centralSize,
                 std::uint64_t centralOffset) {
  // Taken before anything is written, as the locator below must point at the start of this record.
  const std::uint64_t end64Offset = out.size();
  Put32(out, 0x06064B50);
  Put64(out, 44);  // the record's size after this field
  Put16(out, 0x031E);
  Put16(out, 45);
  Put32(out, 0);
  Put32(out, 0);
  Put64(out, entries);
  Put64(out, entries);
  Put64(out, centralSize);
  Put64(out, centralOffset);
  Put32(out, 0x07064B50);
  Put32(out, 0);
  Put64(out, end64Offset);
  Put32(out, 1);
}

}  // namespace

std::vector<std::uint8_t> BuildZip(const std::vector<RawZipEntry>& entries) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> central;
  bool anyZip64 = false;
  for (const RawZipEntry& e : entries) {
    anyZip64 = anyZip64 || e.zip64;
    const ZipFields fields = FieldsOf(e);
    // The local header will start here and the central record points back to it, so the position
    // is read before PutLocalEntry grows the output.
    const std::uint64_t offset = out.size();
    PutLocalEntry(out, e, fields);
    PutCentralRecord(central, e, fields, offset);
  }
  const std::uint64_t centralOffset = out.size();
  out.insert(out.end(), central.begin(), central.end());
  // One zip64 entry is enough to switch the end of the whole archive to zip64. The classic end
  // record still follows, with all ones in its counts, size and offset, which sends readers to the
  // 64-bit values.
  if (anyZip64) {
    PutZip64End(out, entries.size(), central.size(), centralOffset);
  }
  const std::uint32_t count = anyZip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, anyZip64 ? kAllOnes : static_cast<std::uint32_t>(central.size()));
  Put32(out, anyZip64 ? kAllOnes : static_cast<std::uint32_t>(centralOffset));
  Put16(out, 0);
  return out;
}

std::vector<std::uint8_t> BuildStoredZip(const std::vector<RawZipEntry>& entries) {
  return BuildZip(entries);
}

std::vector<std::string> ListTree(const std::string& folder, bool withMarker) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code keeps the walk itself from throwing: a missing folder gives an empty list, and
  // an error on the way ends the list there.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!withMarker && it->path().filename() == kScratchMarkerName) {
      continue;  // the scratch folder's own marker, part of the folder rather than its content
    }
    std::string name = fs::relative(it->path(), folder).generic_string();
    // The directory test follows links, so a link to a folder has to be ruled out separately to
    // get no slash.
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
    // RAR is a format libarchive can read but not write, so the entries are copied into the
    // specification that BuildRar takes. A link's target travels in data, as it does in
    // FixtureEntry.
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
