#include "util/stale_temps.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "util/path_names.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

constexpr std::string_view kMark = ".kelvra-";
constexpr std::string_view kSuffix = ".tmp";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the name `path` still leads to the open `file`: a cleanup may have reclaimed the name
// between its creation and its lock, and another file may lie there since.
bool StillNamed(const UniqueFd& file, const std::string& path) {
#ifdef _WIN32
  (void)file;
  (void)path;
  return true;  // an open file cannot be removed there
#else
  struct stat opened {};
  struct stat named {};
  return ::fstat(file.Get(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
#endif
}

}  // namespace

bool IsTempName(const std::string& name) {
  const std::string_view n(name);
  if (n.size() < 2 || n.front() != '.' || !n.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view body = n.substr(0, n.size() - kSuffix.size());
  const auto mark = body.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) {
    return false;  // a name before the mark is required
  }
  const std::string_view numbers = body.substr(mark + kMark.size());
  const auto dash = numbers.find('-');
  return dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) && AllDigits(numbers.substr(dash + 1));
}

TempLock TryLockTemp(const UniqueFd& file) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.Get()));
  OVERLAPPED whole{};
  if (handle != INVALID_HANDLE_VALUE &&
      LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0) {
    return TempLock::Taken;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? TempLock::Held : TempLock::Unsupported;
#else
  // flock, not fcntl: its lock belongs to the open file, so a second descriptor of this very
  // process (a cleanup, a writer) neither takes it nor drops it.
  for (;;) {
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
      return TempLock::Taken;
    }
    if (errno != EINTR) {
      return errno == EWOULDBLOCK ? TempLock::Held : TempLock::Unsupported;
    }
  }
#endif
}

UniqueFd CreateLockedTemp(const std::string& path) {
  UniqueFd file =
      UniqueFd::Open(path, {.access = FileAccess::ReadWrite, .creation = FileCreation::CreateNew, .followLink = false});
  if (!file.IsOpen()) {
    return file;
  }
  // A cleanup may take the lock of the new, empty file first and remove it: then the name is
  // lost and the unnamed file goes with the descriptor. Without locks no cleanup removes it.
  if (TryLockTemp(file) == TempLock::Held || !StillNamed(file, path)) {
    file = UniqueFd();
    errno = EAGAIN;
  }
  return file;
}

void RemoveStaleTemps(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    const std::lock_guard lock(mutex);
    if (!done.insert(folder).second) {
      return;
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_symlink(typeError) || !it->is_regular_file(typeError) ||
        !IsTempName(FromFsPath(it->path().filename()))) {
      continue;
    }
    const std::string path = FromFsPath(it->path());
    UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
    if (!file.IsOpen() || TryLockTemp(file) != TempLock::Taken || !StillNamed(file, path)) {
      continue;  // held by its maker, whichever process and namespace that is; or gone
    }
#ifdef _WIN32
    file = UniqueFd();  // an open file cannot be removed there
#endif
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

}  // namespace kelvra
