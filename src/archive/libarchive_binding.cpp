// libarchive bound on first use (see util/lazy_library.h): each function the program calls, with
// the signature of <archive.h>, forwards to the library opened when an archive is first touched.
// A function missing here shows as a link error. Only built where KELVRA_LAZY_LIBRARIES is on.

#include <archive.h>
#include <archive_entry.h>

#include "util/lazy_library.h"

namespace {

// Gives the forwarders in the extern "C" block below their one shared library object: each
// KELVRA_LAZY_FUNCTION line passes this call first, then the function's name, its parameter list
// and the same parameters as arguments. The argument names have to follow the parameter order,
// since two parameters of like type swapped there would still compile. The forwarders carry
// libarchive's own names with C linkage, so callers such as OpenArchiveReader use plain
// <archive.h> calls and do not mention the binding. The unnamed namespace keeps this function
// apart from the Library() in isal_binding.cpp, which holds a different library.
kelvra::LazyLibrary& Library() {
  // A static inside the function is built when control first reaches this line, not at program
  // start, so it does not depend on the order in which other files' globals are set up. The
  // language runs that construction once even when several threads make their first archive call
  // together; the later ones wait for it. The 13 is part of the shared object's name and marks its
  // binary interface: the forwarders are compiled against the installed <archive.h>, so header and
  // library must agree on it. With a different number the signatures and constants here could stop
  // matching what is loaded.
  static kelvra::LazyLibrary library("libarchive.so.13");
  // Returned by reference, so all forwarders work on the same object and not on copies. It lives
  // until static objects are destroyed at exit; an archive handle kept in a global would need its
  // free call to run before that.
  return library;
}

}  // namespace

extern "C" {

// Left as written: clang-format reads the first parameter of a list as a multiplication.
// clang-format off
KELVRA_LAZY_FUNCTION(Library(), archive_read_new, (), ())
KELVRA_LAZY_FUNCTION(Library(), archive_read_free, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_close, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_support_format_7zip, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_support_format_zip_seekable, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_support_format_all, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_support_filter_all, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_read_open_filename, (struct archive* a, const char* filename, size_t blockSize),
                     (a, filename, blockSize))
KELVRA_LAZY_FUNCTION(Library(), archive_read_open_fd, (struct archive* a, int fd, size_t blockSize), (a, fd, blockSize))
KELVRA_LAZY_FUNCTION(Library(), archive_read_open_memory, (struct archive* a, const void* buffer, size_t size),
                     (a, buffer, size))
KELVRA_LAZY_FUNCTION(Library(), archive_read_next_header, (struct archive* a, struct archive_entry** entry), (a, entry))
KELVRA_LAZY_FUNCTION(Library(), archive_read_data, (struct archive* a, void* buffer, size_t size), (a, buffer, size))
KELVRA_LAZY_FUNCTION(Library(), archive_read_data_block,
                     (struct archive* a, const void** buffer, size_t* size, la_int64_t* offset),
                     (a, buffer, size, offset))
KELVRA_LAZY_FUNCTION(Library(), archive_read_data_skip, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_error_string, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_errno, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_new, (), ())
KELVRA_LAZY_FUNCTION(Library(), archive_write_free, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_close, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_set_format_7zip, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_set_format_zip, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_set_format_option,
                     (struct archive* a, const char* module, const char* option, const char* value),
                     (a, module, option, value))
KELVRA_LAZY_FUNCTION(Library(), archive_write_zip_set_compression_deflate, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_write_open_filename, (struct archive* a, const char* filename), (a, filename))
KELVRA_LAZY_FUNCTION(Library(), archive_write_open_fd, (struct archive* a, int fd), (a, fd))
KELVRA_LAZY_FUNCTION(Library(), archive_write_header, (struct archive* a, struct archive_entry* entry), (a, entry))
KELVRA_LAZY_FUNCTION(Library(), archive_write_data, (struct archive* a, const void* buffer, size_t size),
                     (a, buffer, size))
KELVRA_LAZY_FUNCTION(Library(), archive_write_finish_entry, (struct archive* a), (a))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_new, (), ())
KELVRA_LAZY_FUNCTION(Library(), archive_entry_free, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_clear, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_filetype, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_perm, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_hardlink, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_is_encrypted, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_pathname, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_pathname_utf8, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_size, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_size_is_set, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_mtime, (struct archive_entry* entry), (entry))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_filetype, (struct archive_entry* entry, unsigned int type),
                     (entry, type))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_mtime,
                     (struct archive_entry* entry, time_t seconds, long nanoseconds), (entry, seconds, nanoseconds))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_pathname, (struct archive_entry* entry, const char* name),
                     (entry, name))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_pathname_utf8, (struct archive_entry* entry, const char* name),
                     (entry, name))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_perm, (struct archive_entry* entry, __LA_MODE_T mode), (entry, mode))
KELVRA_LAZY_FUNCTION(Library(), archive_entry_set_size, (struct archive_entry* entry, la_int64_t size), (entry, size))
// clang-format on

}  // extern "C"
