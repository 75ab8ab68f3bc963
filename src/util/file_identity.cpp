#include "util/file_identity.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/path_names.h"
#include "util/same_content.h"
#include "util/text_utils.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

std::string ListedSpelling(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::string folder = FolderOf(path);
  std::string found;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = FromFsPath(it->path().filename());
    if (entry == name) {
      return entry;
    }
    if (EqualsIgnoringCase(entry, name)) {
      if (!found.empty()) {
        return {};  // more than one candidate: the file system's own matching cannot be told
      }
      found = std::move(entry);
    }
  }
  return found;
}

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
  // A name not listed as spelled was matched by the file system to an entry of another
  // spelling: one file only when both names lead to the same entry of one folder. Size and
  // times never decide it: two archives of one size and time are still two games.
  struct stat fa {};
  struct stat fb {};
  const std::string folderA = FolderOf(a).empty() ? "." : FolderOf(a);
  const std::string folderB = FolderOf(b).empty() ? "." : FolderOf(b);
  if (::stat(folderA.c_str(), &fa) != 0 || ::stat(folderB.c_str(), &fb) != 0 || fa.st_dev != fb.st_dev ||
      fa.st_ino != fb.st_ino) {
    return false;
  }
  const std::string listedA = ListedSpelling(a);
  return !listedA.empty() && listedA == ListedSpelling(b) && CompareContent(a, -1, b) == ContentMatch::Identical;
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
