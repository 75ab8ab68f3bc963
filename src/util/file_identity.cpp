#include "util/file_identity.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/path_names.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

bool FolderListsExactName(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::string folder = FolderOf(path);
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (FromFsPath(it->path().filename()) == name) {
      return true;
    }
  }
  return false;
}

#ifdef _WIN32
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = fs::equivalent(ToFsPath(a), ToFsPath(b), ec);
  return !ec && same;
}

int SyncFolder(const std::string& /*folder*/) {
  return 0;  // folder entries are written through on this platform
}
#else
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_dev != sb.st_dev) {
    return false;
  }
  if (sa.st_ino == sb.st_ino) {
    return true;
  }
  if (FolderListsExactName(a) && FolderListsExactName(b)) {
    return false;  // two entries of their own
  }
  return sa.st_mode == sb.st_mode && sa.st_size == sb.st_size && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec &&
         sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec && sa.st_ctim.tv_sec == sb.st_ctim.tv_sec &&
         sa.st_ctim.tv_nsec == sb.st_ctim.tv_nsec;
}

int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error == EINVAL || error == EROFS || error == EBADF) {
    error = 0;  // the file system keeps no folder flush of its own
  }
  return error;
}
#endif

}  // namespace kelvra
