#pragma once
// What the zip and 7z adapters share over libarchive: owned handles, error texts that are
// never null, entry names as UTF-8, and the copy of one entry's data with its size checked.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvra {

class EntrySink;
class UnpackBudget;

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveEntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;
using ArchiveEntry = std::unique_ptr<archive_entry, ArchiveEntryFree>;

enum class ArchiveFormat { Zip, SevenZip };

// A reader that knows only this one format (with every format enabled a text file opens
// as an "mtree" archive). Returns null with `error` set when the archive does not open.
ArchiveReader OpenArchiveReader(ArchiveFormat format, const std::string& path, std::string& error);

// libarchive's text for the last failure; never empty.
std::string ArchiveErrorText(archive* a);

// How a walk over an archive's entry headers ended.
enum class HeaderWalkEnd { ArchiveEnd, Unreadable, Stopped };

// Reads the entry headers in turn and hands each to `visit`, which answers whether to go on.
// Ends at the archive's end, at a header that cannot be read (ArchiveErrorText says why), or
// when `visit` stops.
HeaderWalkEnd VisitEntryHeaders(archive* reader, const std::function<bool(archive_entry* entry)>& visit);

// The entry's name as UTF-8 (the empty text when it has none).
std::string EntryPathName(archive_entry* entry);

// The entry's declared size, or -1 when the archive does not say.
std::int64_t DeclaredEntrySize(archive_entry* entry);

// Copies the current entry's data into `sink`. Returns the empty text when every declared
// byte arrived and no more; otherwise why not (a read failure, a truncated entry, data
// beyond the declared size or beyond 2 GiB). Each block is charged to `budget`, when given,
// before it is written.
std::string CopyEntryData(archive* reader, EntrySink& sink, std::int64_t declaredSize, UnpackBudget* budget = nullptr);

// Streams the file at `path` into the current entry of `writer`; the bytes must match
// `expectedSize`. Returns the empty text, or why it failed. `check` runs before each chunk
// is written, and may raise to stop.
std::string WriteFileData(archive* writer, const std::string& path, std::int64_t expectedSize,
                          const std::function<void()>& check = {});

}  // namespace kelvra
