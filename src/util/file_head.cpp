#include "util/file_head.h"

#ifdef _WIN32
#include <fstream>

#include "util/fs_rules.h"
#include "util/path_names.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kelvra {

#ifdef _WIN32

FileHead ReadFileHead(const std::string& path, std::size_t count) {
  FileHead head;
  head.readWrite = OpensForReadWrite(path);
  std::ifstream in(ToFsPath(path), std::ios::binary);
  head.bytes.resize(count);
  in.read(reinterpret_cast<char*>(head.bytes.data()), static_cast<std::streamsize>(count));
  head.bytes.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

#else

FileHead ReadFileHead(const std::string& path, std::size_t count) {
  FileHead head;
  if (path.find('\0') != std::string::npos) {
    return head;
  }
  // Never blocks on a FIFO; a link is not opened for writing, but read through as OpenRom would.
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool openedReadWrite = fd >= 0;
  if (fd < 0) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return head;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return head;
  }
  head.readWrite = openedReadWrite && (st.st_mode & S_IWUSR) != 0;
  head.bytes.resize(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, head.bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  head.bytes.resize(got);
  ::close(fd);
  return head;
}

#endif

}  // namespace kelvra
