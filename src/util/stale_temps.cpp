#include "util/stale_temps.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "util/path_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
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

bool ProcessIsGone(unsigned long pid) {
#ifdef _WIN32
  if (pid == GetCurrentProcessId()) {
    return false;
  }
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) {
    return GetLastError() == ERROR_INVALID_PARAMETER;
  }
  const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return gone;
#else
  if (pid == 0 || pid == static_cast<unsigned long>(::getpid())) {
    return false;
  }
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace

bool IsStaleTempName(const std::string& name) {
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
  if (dash == std::string_view::npos || !AllDigits(numbers.substr(0, dash)) || !AllDigits(numbers.substr(dash + 1))) {
    return false;
  }
  return ProcessIsGone(std::stoul(std::string(numbers.substr(0, dash))));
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
    if (it->is_symlink(typeError) || !it->is_regular_file(typeError)) {
      continue;
    }
    if (IsStaleTempName(FromFsPath(it->path().filename()))) {
      std::error_code removeError;
      fs::remove(it->path(), removeError);
    }
  }
}

}  // namespace kelvra
