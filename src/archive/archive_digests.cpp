/*
 * Unpacks zip and 7z archives entry by entry and sums up each regular file's bytes without writing
 * them to disk; RAR archives go to a separate reader. The header walk calls back for each entry,
 * and the callback must read that entry's data before returning, as the reader then moves on. A
 * result covers the archive to its end or is nullopt, not a partial list.
 */
#include "archive/archive_digests.h"

#include <vector>

#include "archive/easy_unrar.h"
#include "archive/libarchive_support.h"

namespace kelvra {

namespace {

std::optional<std::vector<FileDigest>> EntryDigests(ArchiveFormat format, const std::string& archivePath) {
  std::string error;
  ArchiveReader reader = OpenArchiveReader(format, archivePath, error);
  if (!reader) {
    return std::nullopt;
  }
  std::vector<FileDigest> digests;
  std::vector<char> buffer(1U << 20U);
  const HeaderWalkEnd end = VisitEntryHeaders(reader.get(), [&](archive_entry* entry) {
    if (archive_entry_is_encrypted(entry) != 0) {
      // Stops the walk early, so one encrypted entry makes the whole result nullopt.
      return false;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      return true;
    }
    FileDigest digest{EntryPathName(entry), 0, 0};
    for (;;) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got == 0) {
        break;
      }
      if (got < 0) {
        return false;
      }
      // Starts from 0 and carries on over each block, so the block size does not affect the sum.
      digest.crc = UpdateCrc32(digest.crc, buffer.data(), static_cast<std::size_t>(got));
      digest.size += got;
    }
    digests.push_back(std::move(digest));
    return true;
  });
  if (end != HeaderWalkEnd::ArchiveEnd) {
    return std::nullopt;
  }
  return digests;
}

}  // namespace

std::optional<std::vector<FileDigest>> ZipEntryDigests(const std::string& archivePath) {
  return EntryDigests(ArchiveFormat::Zip, archivePath);
}

std::optional<std::vector<FileDigest>> SevenZipEntryDigests(const std::string& archivePath) {
  return EntryDigests(ArchiveFormat::SevenZip, archivePath);
}

std::optional<std::vector<FileDigest>> ArchiveEntryDigests(ArchiveKind kind, const std::string& archivePath) {
  switch (kind) {
    case ArchiveKind::Zip:
      return ZipEntryDigests(archivePath);
    case ArchiveKind::SevenZip:
      return SevenZipEntryDigests(archivePath);
    case ArchiveKind::Rar:
      return RarEntryDigests(archivePath);
  }
  return std::nullopt;
}

}  // namespace kelvra
