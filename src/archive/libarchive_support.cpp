/*
 * Wraps libarchive for reading and writing single entries, and turns its status codes into texts
 * where the empty text means success. On the read side a reader is opened for one format, the
 * header walk hands over each entry, and the data copy moves the current entry's blocks into an
 * EntrySink, checking sizes on the way. The copy works on the reader's current position, so it
 * must run before the next header is read. On the write side a disk file is streamed into an entry
 * whose header the caller has already written.
 */
#include "archive/libarchive_support.h"

#include <vector>

#include "archive/archive_entry_checks.h"
#include "archive/entry_sink.h"
#include "archive/name_encoding.h"
#include "archive/unpack_budget.h"
#include "util/file_io.h"
#include "util/path_names.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

// 1 MiB, used both as the block size libarchive reads with and as the buffer size when packing a
// file.
constexpr std::size_t kReadBlock = 1U << 20U;

}  // namespace

ArchiveReader OpenArchiveReader(ArchiveFormat format, const std::string& path, std::string& error) {
  // Comes first because libarchive converts entry names through the C locale.
  EnsureUtf8Names();
  ArchiveReader reader(archive_read_new());
  if (!reader) {
    error = "out of memory";
    return nullptr;
  }
  const int supported = format == ArchiveFormat::Zip ? archive_read_support_format_zip_seekable(reader.get())
                                                     : archive_read_support_format_7zip(reader.get());
  if (supported != ARCHIVE_OK || archive_read_open_filename(reader.get(), path.c_str(), kReadBlock) != ARCHIVE_OK) {
    // The text belongs to the reader, so it is copied into `error` before the return frees the
    // handle.
    error = ArchiveErrorText(reader.get());
    return nullptr;
  }
  return reader;
}

std::string ArchiveErrorText(archive* a) {
  const char* text = a != nullptr ? archive_error_string(a) : nullptr;
  if (text == nullptr || *text == '\0') {
    return "the archive library reported an error without a description";
  }
  return text;
}

HeaderWalkEnd VisitEntryHeaders(archive* reader, const std::function<bool(archive_entry* entry)>& visit) {
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(reader, &entry);
    if (r == ARCHIVE_EOF) {
      return HeaderWalkEnd::ArchiveEnd;
    }
    // libarchive's codes fall with severity, so a header with a mere warning is still visited,
    // while ARCHIVE_FAILED and ARCHIVE_FATAL end the walk.
    if (r < ARCHIVE_WARN) {
      return HeaderWalkEnd::Unreadable;
    }
    // The entry belongs to the reader and is reused for the next header; `visit` must copy what it
    // wants to keep.
    if (!visit(entry)) {
      return HeaderWalkEnd::Stopped;
    }
  }
}

std::string EntryPathName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry); utf8 != nullptr) {
    return utf8;
  }
  if (const char* native = archive_entry_pathname(entry); native != nullptr) {
    return native;
  }
  return {};
}

std::int64_t DeclaredEntrySize(archive_entry* entry) {
  return archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : -1;
}

std::string CopyEntryData(archive* reader, EntrySink& sink, std::int64_t declaredSize, UnpackBudget* budget) {
  const std::int64_t limit = declaredSize >= 0 ? declaredSize : kMaxEntrySize;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF) {
      break;
    }
    if (r != ARCHIVE_OK) {
      // A warning here is a damaged entry: the zip reader reports a bad CRC that way.
      return "cannot be read: " + ArchiveErrorText(reader);
    }
    if (size == 0) {
      continue;
    }
    // Checked before charging and writing. With 10 bytes declared, a block of 4 at offset 8 would
    // end at 12 and is refused.
    if (offset < 0 || offset + static_cast<std::int64_t>(size) > limit) {
      return declaredSize >= 0 ? "holds more data than the " + std::to_string(declaredSize) + " bytes it declares"
                               : "grows to 2 GiB or more";
    }
    if (budget != nullptr) {
      budget->Charge(static_cast<std::int64_t>(size));
    }
    sink.Write(block, size, offset);
  }
  // End() counts held-back bytes too, so an entry whose tail was kept off the disk still passes.
  if (declaredSize >= 0 && sink.End() != declaredSize) {
    return "is truncated: " + std::to_string(sink.End()) + " of " + std::to_string(declaredSize) + " bytes";
  }
  return {};
}

std::string WriteFileData(archive* writer, const std::string& path, std::int64_t expectedSize,
                          const std::function<void()>& check) {
  const UniqueFd in = UniqueFd::Open(path, {.access = FileAccess::Read});
  if (!in.IsOpen()) {
    return "cannot read " + path;
  }
  std::vector<char> buffer(kReadBlock);
  std::int64_t total = 0;
  for (;;) {
    const ReadResult got = ReadSome(in, buffer.data(), buffer.size());
    if (got.error != 0) {
      return "cannot read " + path;
    }
    if (got.bytes == 0) {
      break;
    }
    total += static_cast<std::int64_t>(got.bytes);
    // Stops before the surplus reaches the writer, whose header already declares the size.
    if (total > expectedSize) {
      return path + " grew while it was packed";
    }
    if (check) {
      check();
    }
    if (archive_write_data(writer, buffer.data(), got.bytes) != static_cast<la_ssize_t>(got.bytes)) {
      return ArchiveErrorText(writer);
    }
  }
  if (total != expectedSize) {
    return path + " shrank while it was packed";
  }
  return {};
}

}  // namespace kelvra
