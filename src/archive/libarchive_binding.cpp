// libarchive bound on first use (see util/lazy_library.h): each function the program calls, with
// the signature of <archive.h>, forwards to the library opened when an archive is first touched.
// A function missing here shows as a link error. Only built where KELVRA_LAZY_LIBRARIES is on.

#include <archive.h>
#include <archive_entry.h>

#include "util/lazy_library.h"

namespace {

kelvra::LazyLibrary& Library() {
  static kelvra::LazyLibrary library("libarchive.so.13");
  return library;
}

template <typename Function>
Function* Bind(const char* symbol) {
  return Library().Bind<Function>(symbol);
}

}  // namespace

extern "C" {

struct archive* archive_read_new() {
  static auto* const real = Bind<decltype(archive_read_new)>("archive_read_new");
  return real();
}

int archive_read_free(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_free)>("archive_read_free");
  return real(a);
}

int archive_read_close(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_close)>("archive_read_close");
  return real(a);
}

int archive_read_support_format_7zip(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_support_format_7zip)>("archive_read_support_format_7zip");
  return real(a);
}

int archive_read_support_format_zip_seekable(struct archive* a) {
  static auto* const real =
      Bind<decltype(archive_read_support_format_zip_seekable)>("archive_read_support_format_zip_seekable");
  return real(a);
}

int archive_read_support_format_all(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_support_format_all)>("archive_read_support_format_all");
  return real(a);
}

int archive_read_support_filter_all(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_support_filter_all)>("archive_read_support_filter_all");
  return real(a);
}

int archive_read_open_filename(struct archive* a, const char* filename, size_t blockSize) {
  static auto* const real = Bind<decltype(archive_read_open_filename)>("archive_read_open_filename");
  return real(a, filename, blockSize);
}

int archive_read_open_fd(struct archive* a, int fd, size_t blockSize) {
  static auto* const real = Bind<decltype(archive_read_open_fd)>("archive_read_open_fd");
  return real(a, fd, blockSize);
}

int archive_read_open_memory(struct archive* a, const void* buffer, size_t size) {
  static auto* const real = Bind<decltype(archive_read_open_memory)>("archive_read_open_memory");
  return real(a, buffer, size);
}

int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
  static auto* const real = Bind<decltype(archive_read_next_header)>("archive_read_next_header");
  return real(a, entry);
}

la_ssize_t archive_read_data(struct archive* a, void* buffer, size_t size) {
  static auto* const real = Bind<decltype(archive_read_data)>("archive_read_data");
  return real(a, buffer, size);
}

int archive_read_data_block(struct archive* a, const void** buffer, size_t* size, la_int64_t* offset) {
  static auto* const real = Bind<decltype(archive_read_data_block)>("archive_read_data_block");
  return real(a, buffer, size, offset);
}

int archive_read_data_skip(struct archive* a) {
  static auto* const real = Bind<decltype(archive_read_data_skip)>("archive_read_data_skip");
  return real(a);
}

const char* archive_error_string(struct archive* a) {
  static auto* const real = Bind<decltype(archive_error_string)>("archive_error_string");
  return real(a);
}

int archive_errno(struct archive* a) {
  static auto* const real = Bind<decltype(archive_errno)>("archive_errno");
  return real(a);
}

struct archive* archive_write_new() {
  static auto* const real = Bind<decltype(archive_write_new)>("archive_write_new");
  return real();
}

int archive_write_free(struct archive* a) {
  static auto* const real = Bind<decltype(archive_write_free)>("archive_write_free");
  return real(a);
}

int archive_write_close(struct archive* a) {
  static auto* const real = Bind<decltype(archive_write_close)>("archive_write_close");
  return real(a);
}

int archive_write_set_format_7zip(struct archive* a) {
  static auto* const real = Bind<decltype(archive_write_set_format_7zip)>("archive_write_set_format_7zip");
  return real(a);
}

int archive_write_set_format_zip(struct archive* a) {
  static auto* const real = Bind<decltype(archive_write_set_format_zip)>("archive_write_set_format_zip");
  return real(a);
}

int archive_write_set_format_option(struct archive* a, const char* module, const char* option, const char* value) {
  static auto* const real = Bind<decltype(archive_write_set_format_option)>("archive_write_set_format_option");
  return real(a, module, option, value);
}

int archive_write_zip_set_compression_deflate(struct archive* a) {
  static auto* const real =
      Bind<decltype(archive_write_zip_set_compression_deflate)>("archive_write_zip_set_compression_deflate");
  return real(a);
}

int archive_write_open_filename(struct archive* a, const char* filename) {
  static auto* const real = Bind<decltype(archive_write_open_filename)>("archive_write_open_filename");
  return real(a, filename);
}

int archive_write_open_fd(struct archive* a, int fd) {
  static auto* const real = Bind<decltype(archive_write_open_fd)>("archive_write_open_fd");
  return real(a, fd);
}

int archive_write_header(struct archive* a, struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_write_header)>("archive_write_header");
  return real(a, entry);
}

la_ssize_t archive_write_data(struct archive* a, const void* buffer, size_t size) {
  static auto* const real = Bind<decltype(archive_write_data)>("archive_write_data");
  return real(a, buffer, size);
}

int archive_write_finish_entry(struct archive* a) {
  static auto* const real = Bind<decltype(archive_write_finish_entry)>("archive_write_finish_entry");
  return real(a);
}

struct archive_entry* archive_entry_new() {
  static auto* const real = Bind<decltype(archive_entry_new)>("archive_entry_new");
  return real();
}

void archive_entry_free(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_free)>("archive_entry_free");
  real(entry);
}

struct archive_entry* archive_entry_clear(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_clear)>("archive_entry_clear");
  return real(entry);
}

__LA_MODE_T archive_entry_filetype(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_filetype)>("archive_entry_filetype");
  return real(entry);
}

__LA_MODE_T archive_entry_perm(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_perm)>("archive_entry_perm");
  return real(entry);
}

const char* archive_entry_hardlink(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_hardlink)>("archive_entry_hardlink");
  return real(entry);
}

int archive_entry_is_encrypted(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_is_encrypted)>("archive_entry_is_encrypted");
  return real(entry);
}

const char* archive_entry_pathname(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_pathname)>("archive_entry_pathname");
  return real(entry);
}

const char* archive_entry_pathname_utf8(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_pathname_utf8)>("archive_entry_pathname_utf8");
  return real(entry);
}

la_int64_t archive_entry_size(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_size)>("archive_entry_size");
  return real(entry);
}

int archive_entry_size_is_set(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_size_is_set)>("archive_entry_size_is_set");
  return real(entry);
}

time_t archive_entry_mtime(struct archive_entry* entry) {
  static auto* const real = Bind<decltype(archive_entry_mtime)>("archive_entry_mtime");
  return real(entry);
}

void archive_entry_set_filetype(struct archive_entry* entry, unsigned int type) {
  static auto* const real = Bind<decltype(archive_entry_set_filetype)>("archive_entry_set_filetype");
  real(entry, type);
}

void archive_entry_set_mtime(struct archive_entry* entry, time_t seconds, long nanoseconds) {
  static auto* const real = Bind<decltype(archive_entry_set_mtime)>("archive_entry_set_mtime");
  real(entry, seconds, nanoseconds);
}

void archive_entry_set_pathname(struct archive_entry* entry, const char* name) {
  static auto* const real = Bind<decltype(archive_entry_set_pathname)>("archive_entry_set_pathname");
  real(entry, name);
}

void archive_entry_set_pathname_utf8(struct archive_entry* entry, const char* name) {
  static auto* const real = Bind<decltype(archive_entry_set_pathname_utf8)>("archive_entry_set_pathname_utf8");
  real(entry, name);
}

void archive_entry_set_perm(struct archive_entry* entry, __LA_MODE_T mode) {
  static auto* const real = Bind<decltype(archive_entry_set_perm)>("archive_entry_set_perm");
  real(entry, mode);
}

void archive_entry_set_size(struct archive_entry* entry, la_int64_t size) {
  static auto* const real = Bind<decltype(archive_entry_set_size)>("archive_entry_set_size");
  real(entry, size);
}

}  // extern "C"
