/*
 * Reads a file's first bytes and, in the same pass, tests whether it can be opened for reading and
 * writing. Outside Windows a failed read-write open falls back to a read-only one, so a link still
 * gives its bytes while readWrite stays false.
 */
#include "util/file_head.h"

#include "util/file_io.h"
#include "util/unique_fd.h"

#ifdef _WIN32
#include "util/fs_rules.h"
#else
#include <sys/stat.h>
#endif

namespace kelvra {

#ifdef _WIN32

FileHead ReadFileHead(const std::string& path, std::size_t count) {
  FileHead head;
  head.readWrite = OpensForReadWrite(path);
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read});
  if (file.IsOpen()) {
    head.bytes.resize(count);
    head.bytes.resize(ReadAt(file, head.bytes.data(), count, 0).bytes);
  }
  return head;
}

#else

FileHead ReadFileHead(const std::string& path, std::size_t count) {
  FileHead head;
  // Never blocks on a FIFO; a link is not opened for writing, but read through as OpenRom would.
  UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::ReadWrite, .followLink = false, .nonBlocking = true});
  // Noted before the second open replaces `file` and hides that the first one failed.
  const bool openedReadWrite = file.IsOpen();
  if (!file.IsOpen()) {
    file = UniqueFd::Open(path, {.access = FileAccess::Read, .nonBlocking = true});
    if (!file.IsOpen()) {
      return head;
    }
  }
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return head;
  }
  // The mode bit is tested too, because root can open a file for writing without it.
  head.readWrite = openedReadWrite && (st.st_mode & S_IWUSR) != 0;
  head.bytes.resize(count);
  head.bytes.resize(ReadAt(file, head.bytes.data(), count, 0).bytes);
  return head;
}

#endif

}  // namespace kelvra
