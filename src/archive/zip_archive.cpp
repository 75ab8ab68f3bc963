/*
 * Unpacks a zip into one folder and packs files into a zip. Unpacking with ISA-L built in first
 * asks ReadPlainZipDirectory for the whole entry list; if that gives nothing, libarchive walks the
 * headers instead. Both routes hand their entries to ZipUnpack::Entry, which checks, opens the
 * sink, copies and commits, so the routes differ only in the copy function they pass. Packing
 * writes the old entries and then the new files into a temporary file, which takes the archive's
 * place only after the writer has closed without error.
 */
#include "archive/zip_archive.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "archive/archive_entry_checks.h"
#include "archive/archive_error.h"
#include "archive/entry_sink.h"
#include "archive/libarchive_support.h"
#include "archive/name_encoding.h"
#include "archive/unpack_budget.h"
#ifdef KELVRA_HAVE_ISAL
#include "archive/zip_inflate.h"
#endif
#include "util/disk_files.h"
#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/temp_file.h"
#include "util/text_utils.h"
#include "util/unique_fd.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

// The files to add, in the order of their names; raises for one that is no ordinary file.
std::vector<std::string> FilesToPack(std::vector<std::string> files, const std::string& archivePath) {
  // symlink_status does not follow links, so a link to an ordinary file is refused too. A path
  // that does not exist has no regular type and ends in the same error.
  for (const std::string& path : files) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(ToFsPath(path), ec))) {
      ThrowPackError(archivePath, path + " is not an ordinary file");
    }
    // equivalent compares the files themselves, not their spelling, so another path to the archive
    // is caught as well. When the archive does not exist yet the call fails and returns false,
    // which lets a new archive through; that is why the error code is not looked at.
    std::error_code same;
    if (fs::equivalent(ToFsPath(path), ToFsPath(archivePath), same)) {
      ThrowPackError(archivePath, "the archive cannot hold itself");
    }
  }
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return FileNameOf(a) < FileNameOf(b); });
  return files;
}

// A folder is a folder before anything else: its entry is skipped unseen.
EntryType ZipEntryType(archive_entry* entry) {
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFDIR) {
    return EntryType::Folder;
  }
  // The link target is asked for before the type, because a hard link can carry the type of an
  // ordinary file.
  if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
    return EntryType::Link;
  }
  return type == AE_IFREG ? EntryType::File : EntryType::Other;
}

// Case is ignored, so "Game.nds" and "game.NDS" count as one name.
bool HoldsName(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& held) { return EqualsIgnoringCase(held, name); });
}

// Copies every entry of the existing archive into `writer`; returns the names it holds.
std::vector<std::string> CopyExistingEntries(const std::string& archivePath, archive* writer,
                                             const std::function<void()>& check) {
  std::string error;
  ArchiveReader reader = OpenArchiveReader(ArchiveFormat::Zip, archivePath, error);
  if (!reader) {
    ThrowPackError(archivePath, "the existing archive cannot be read: " + error);
  }
  std::vector<std::string> names;
  std::vector<char> buffer(1U << 16U);
  const HeaderWalkEnd end = VisitEntryHeaders(reader.get(), [&](archive_entry* entry) {
    const std::string name = EntryPathName(entry);
    // The entries are copied as decoded data and compressed again, which cannot be done for an
    // encrypted entry without its password.
    if (archive_entry_is_encrypted(entry) != 0) {
      ThrowPackError(archivePath, EntryProblem(name, "is encrypted and cannot be kept"));
    }
    // libarchive's codes fall with severity, so this lets a warning pass and stops at a failed or
    // fatal result.
    if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
      ThrowPackError(archivePath, ArchiveErrorText(writer));
    }
    for (;;) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got == 0) {
        break;
      }
      if (got < 0) {
        ThrowPackError(archivePath, "the existing archive cannot be read: " + ArchiveErrorText(reader.get()));
      }
      if (check) {
        check();
      }
      // A short count is as much an error as a negative code: the copied entry would lack part of
      // its data.
      if (archive_write_data(writer, buffer.data(), static_cast<std::size_t>(got)) != got) {
        ThrowPackError(archivePath, ArchiveErrorText(writer));
      }
    }
    names.push_back(name);
    return true;
  });
  // A damaged archive must not look like one that simply ended. Otherwise the new archive would
  // hold only the entries before the damage, and renaming it over the old one would lose the rest.
  if (end == HeaderWalkEnd::Unreadable) {
    ThrowPackError(archivePath, "the existing archive cannot be read: " + ArchiveErrorText(reader.get()));
  }
  return names;
}

void AddFile(archive* writer, const std::string& archivePath, const std::string& path, const std::string& name,
             const std::function<void()>& check) {
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(fs::file_size(ToFsPath(path), ec));
  if (ec) {
    ThrowPackError(archivePath, "cannot read " + path + ": " + ec.message());
  }
  // The time is optional: when it cannot be read the entry is written without one, while a failure
  // to get the size above ends the packing.
  const auto modified = fs::last_write_time(ToFsPath(path), ec);
  ArchiveEntry entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), size);
  if (!ec) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(modified).time_since_epoch());
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(seconds.count()), 0);
  }
  if (archive_write_header(writer, entry.get()) < ARCHIVE_WARN) {
    ThrowPackError(archivePath, ArchiveErrorText(writer));
  }
  if (std::string problem = WriteFileData(writer, path, size, check); !problem.empty()) {
    ThrowPackError(archivePath, problem);
  }
}

// One zip's unpacking: every entry passes the same checks, whichever path reads its data.
struct ZipUnpack {
  // The references are borrowed from UnpackZip and must outlive this object. Entry is const, yet
  // it still changes the budget through its reference.
  const std::string& archivePath;
  const std::string& targetFolder;
  UnpackBudget& budget;
  TailCutter* cutter;

  // `copy` writes the entry's data into the sink and returns why it failed, or the empty text.
  void Entry(const std::string& name, EntryType type, bool encrypted, std::int64_t size,
             const std::function<std::string(EntrySink&)>& copy) const {
    // Skipping comes first, so an encrypted folder entry is passed over instead of raising. The
    // other checks all come before the sink is made, so a refused entry does not get as far as
    // having one.
    const EntryCheck check = CheckEntry(name, type, EntryLayout::BareNames);
    if (check.skip) {
      return;
    }
    if (!check.problem.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, check.problem));
    }
    if (encrypted) {
      ThrowUnpackError(archivePath, EntryProblem(name, "is encrypted; Kelvra does not ask for passwords"));
    }
    // Free space is asked for again for each entry, since the entries before it have already used
    // some; the budget keeps the figure taken at the start.
    if (std::string problem = EntrySizeProblem(size, FreeSpace(targetFolder)); !problem.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, problem));
    }
    budget.BeginEntry(name, size);
    const std::string path = JoinPath(targetFolder, check.components.front());
    if (IsFolder(path)) {
      ThrowUnpackError(archivePath, EntryProblem(name, "would replace a folder of the same name"));
    }
    EntrySink sink(path, size, CutterWanting(cutter, path, size));
    // Commit is reached only when the copy reports no problem. A returned problem or an exception
    // from the budget leaves the sink uncommitted.
    if (std::string problem = copy(sink); !problem.empty()) {
      ThrowUnpackError(archivePath, EntryProblem(name, problem));
    }
    sink.Commit();
  }
};

}  // namespace

void UnpackZip(const std::string& archivePath, const std::string& targetFolder, const std::function<void()>& yield,
               TailCutter* cutter) {
  if (!FolderCanBeOpened(targetFolder)) {
    ThrowUnpackError(archivePath, "the folder " + targetFolder + " cannot be opened");
  }
  UnpackBudget budget(archivePath, FreeSpace(targetFolder), yield);
  const ZipUnpack unpack{archivePath, targetFolder, budget, cutter};
#ifdef KELVRA_HAVE_ISAL
  // A file that cannot be opened here is no error yet: libarchive tries it next and its message is
  // the one raised. The choice between the routes is made before the first entry is written, and
  // once the directory has been accepted a bad entry raises instead of starting again with
  // libarchive.
  if (const UniqueFd file = UniqueFd::Open(archivePath, {.access = FileAccess::Read});
      file.IsOpen() && IsRegularFile(file)) {
    if (const std::optional<std::vector<PlainZipEntry>> entries = ReadPlainZipDirectory(file)) {
      for (const PlainZipEntry& entry : *entries) {
        unpack.Entry(entry.name, entry.folder ? EntryType::Folder : EntryType::File, false, entry.size,
                     [&](EntrySink& sink) { return InflateZipEntry(file, entry, sink, budget); });
      }
      return;
    }
  }
#endif
  std::string error;
  ArchiveReader reader = OpenArchiveReader(ArchiveFormat::Zip, archivePath, error);
  if (!reader) {
    ThrowUnpackError(archivePath, error);
  }
  const HeaderWalkEnd end = VisitEntryHeaders(reader.get(), [&](archive_entry* entry) {
    const std::int64_t size = DeclaredEntrySize(entry);
    unpack.Entry(EntryPathName(entry), ZipEntryType(entry), archive_entry_is_encrypted(entry) != 0, size,
                 [&](EntrySink& sink) { return CopyEntryData(reader.get(), sink, size, &budget); });
    return true;
  });
  // Entries committed before the damage was met stay in the folder.
  if (end == HeaderWalkEnd::Unreadable) {
    ThrowUnpackError(archivePath, ArchiveErrorText(reader.get()));
  }
}

void PackZip(const std::string& archivePath, const std::vector<std::string>& files,
             const std::function<void()>& check) {
  const bool existing = PathExists(archivePath);
  if (existing && !DiskFileExists(archivePath)) {
    ThrowPackError(archivePath, "the archive is read-only, in use or not a file");
  }
  const std::vector<std::string> paths = FilesToPack(files, archivePath);

  int createError = 0;
  std::optional<TempFileGuard> made = TempFileGuard::TryBeside(archivePath, createError);
  if (!made) {
    ThrowPackError(archivePath, "cannot create a file beside it: " + std::system_category().message(createError));
  }
  TempFileGuard& temp = *made;

  // The writer is declared after the temporary file's guard, so when an exception unwinds, it is
  // released first and has let go of the file by the time the guard ends.
  ArchiveWriter writer(archive_write_new());
  if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_zip_set_compression_deflate(writer.get()) != ARCHIVE_OK ||
      archive_write_set_format_option(writer.get(), "zip", "compression-level", "6") < ARCHIVE_WARN ||
      archive_write_open_filename(writer.get(), temp.Path().c_str()) != ARCHIVE_OK) {
    ThrowPackError(archivePath, ArchiveErrorText(writer.get()));
  }
  std::vector<std::string> held;
  if (existing) {
    held = CopyExistingEntries(archivePath, writer.get(), check);
  }
  for (const std::string& path : paths) {
    // The name is compared in the form it will have in the archive. Added names join the held
    // ones, so of a/x.nds and b/X.NDS only the first in sorted order is packed.
    const std::string name = EntryNameFor(FileNameOf(path));
    if (!HoldsName(held, name)) {
      AddFile(writer.get(), archivePath, path, name, check);
      held.push_back(name);
    }
  }
  // Closing writes the zip's central directory, so it can fail after all the data went well, and a
  // file without it must not replace the archive.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    ThrowPackError(archivePath, ArchiveErrorText(writer.get()));
  }
  writer.reset();
  temp.CommitTo(archivePath);
}

}  // namespace kelvra
