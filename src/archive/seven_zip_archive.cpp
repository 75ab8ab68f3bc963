/*
 * Reads and writes 7z archives through libarchive. Unpacking walks the entry headers in order, and
 * each entry has to pass the name, type and size checks, and a file the budget too, before a path
 * below the target folder is made for it. A file's data then goes through a sink that is committed
 * only after the whole copy succeeded. Packing builds the new archive in a temporary file beside
 * the destination and puts it in place as the last step.
 */
#include "archive/seven_zip_archive.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/archive_entry_checks.h"
#include "archive/archive_error.h"
#include "archive/entry_sink.h"
#include "archive/libarchive_support.h"
#include "archive/name_encoding.h"
#include "archive/unpack_budget.h"
#include "archive/unpacked_file.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/temp_file.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

// Hard links are asked for first because libarchive keeps them apart from the file type, so such
// an entry could otherwise pass as a regular file. Whatever is no link, folder or regular file,
// such as a device or a pipe, becomes Other.
EntryType SevenZipEntryType(archive_entry* entry) {
  const auto type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
    return EntryType::Link;
  }
  if (type == AE_IFDIR) {
    return EntryType::Folder;
  }
  return type == AE_IFREG ? EntryType::File : EntryType::Other;
}

}  // namespace

bool UnpackSevenZip(const std::string& archivePath, const std::string& targetFolder, const std::function<void()>& yield,
                    TailCutter* cutter) {
  if (!FolderCanBeOpened(targetFolder)) {
    ThrowUnpackError(archivePath, "the folder " + targetFolder + " cannot be opened");
  }
  std::string error;
  ArchiveReader reader = OpenArchiveReader(ArchiveFormat::SevenZip, archivePath, error);
  if (!reader) {
    return false;
  }
  UnpackBudget budget(archivePath, FreeSpace(targetFolder), yield);
  // An entry that cannot be read stops the walk: what arrived so far stays, and the answer says so.
  const HeaderWalkEnd end = VisitEntryHeaders(reader.get(), [&](archive_entry* entry) {
    const std::string name = EntryPathName(entry);
    const EntryType type = SevenZipEntryType(entry);
    const EntryCheck check = CheckEntry(name, type, EntryLayout::KeptFolders);
    if (!check.problem.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, check.problem));
    }
    const bool folder = type == EntryType::Folder;
    const std::int64_t size = folder ? 0 : DeclaredEntrySize(entry);
    // The free space is asked for anew for each entry, since the entries before it have used some
    // of it; the budget keeps the figure it was built with.
    if (std::string problem = EntrySizeProblem(size, FreeSpace(targetFolder)); !problem.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, problem));
    }
    if (!folder) {
      budget.BeginEntry(name, size);
    }
    std::string problem;
    const std::string path = CreateEntryFolders(targetFolder, check.components, folder, problem);
    if (path.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, problem));
    }
    if (folder) {
      return true;
    }
    // The entry's folders exist by now and stay when the walk ends here.
    if (archive_entry_is_encrypted(entry) != 0) {
      return false;  // cannot be read without a password: it shows as missing
    }
    EntrySink sink(path, size, CutterWanting(cutter, path, size));
    if (!CopyEntryData(reader.get(), sink, size, &budget).empty()) {
      return false;  // the damaged entry is discarded with its temporary file
    }
    sink.Commit();
    return true;
  });
  // Only a walk that reached the archive's end counts as complete; an entry that returned false
  // above makes the result false too.
  return end == HeaderWalkEnd::ArchiveEnd;
}

void PackSevenZip(const std::string& archivePath, const std::string& filePath, const std::function<void()>& check) {
  // Tested before any data is compressed, so that a destination that could not be replaced is
  // refused at the start and not after the long work.
  if (PathExists(archivePath) && !DiskFileExists(archivePath)) {
    ThrowPackError(archivePath, "the archive is read-only, in use or not a file");
  }
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(fs::file_size(ToFsPath(filePath), ec));
  if (ec) {
    ThrowPackError(archivePath, "cannot read " + filePath + ": " + ec.message());
  }
  int createError = 0;
  // Made before the writer, so that when something below raises, the writer is destroyed first and
  // the guard then removes a file the writer has let go.
  std::optional<TempFileGuard> made = TempFileGuard::TryBeside(archivePath, createError);
  if (!made) {
    ThrowPackError(archivePath, "cannot create a file beside it: " + std::system_category().message(createError));
  }
  TempFileGuard& temp = *made;

  ArchiveWriter writer(archive_write_new());
  // The format has to be set before its options, and the chain stops at the first call that fails,
  // so the error text belongs to that call.
  if (!writer || archive_write_set_format_7zip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_format_option(writer.get(), "7zip", "compression", "lzma1") != ARCHIVE_OK ||
      archive_write_set_format_option(writer.get(), "7zip", "compression-level", "5") != ARCHIVE_OK ||
      archive_write_open_filename(writer.get(), temp.Path().c_str()) != ARCHIVE_OK) {
    ThrowPackError(archivePath, ArchiveErrorText(writer.get()));
  }
  ArchiveEntry entry(archive_entry_new());
  const std::string name = FileNameOf(filePath);
  archive_entry_set_pathname_utf8(entry.get(), EntryNameFor(name).c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), size);
  // The time is optional: when it cannot be read, the entry is stored without one and packing goes
  // on.
  const auto modified = fs::last_write_time(ToFsPath(filePath), ec);
  if (!ec) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(modified).time_since_epoch());
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(seconds.count()), 0);
  }
  // libarchive's results fall as they get worse (OK 0, WARN -20, FAILED -25), so a mere warning
  // passes here and anything below it raises.
  if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
    ThrowPackError(archivePath, ArchiveErrorText(writer.get()));
  }
  if (std::string problem = WriteFileData(writer.get(), filePath, size, check); !problem.empty()) {
    ThrowPackError(archivePath, problem);
  }
  // The 7z writer puts the archive's directory in place on closing, so a failure here means an
  // incomplete archive and must be caught before the commit.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    ThrowPackError(archivePath, ArchiveErrorText(writer.get()));
  }
  writer.reset();
  temp.CommitTo(archivePath);
}

}  // namespace kelvra
