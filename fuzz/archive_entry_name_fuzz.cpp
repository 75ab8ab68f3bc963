// Feeds arbitrary bytes as a stored entry name to the check every archive reader runs, in
// both layouts and for every entry type, and checks that nothing it lets through can leave
// the target folder: no ".." component, no leading separator, no drive letter in front,
// with either separator.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/archive_entry_checks.h"

namespace {

using kelvra::EntryLayout;
using kelvra::EntryType;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

void CheckStaysInside(std::string_view path) {
  Check(path.empty() || !IsSeparator(path.front()));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) {
      ++end;
    }
    const std::string_view part = path.substr(start, end - start);
    Check(part != "..");
#ifdef _WIN32
    Check(part.find(':') == std::string_view::npos);
#endif
    start = end + 1;
  }
}

void CheckOne(std::string_view stored, EntryType type, EntryLayout layout) {
  const kelvra::EntryCheck check = kelvra::CheckEntry(stored, type, layout);
  if (!check.problem.empty()) {
    Check(!check.skip && check.components.empty());
    return;
  }
  Check(type == EntryType::File || type == EntryType::Folder);
  if (check.skip) {
    Check(layout == EntryLayout::BareNames && type == EntryType::Folder && check.components.empty());
    return;
  }
  if (layout == EntryLayout::BareNames) {
    Check(type == EntryType::File && check.components.size() == 1);
  } else {
    CheckStaysInside(stored);  // the stored folders are kept, so the stored name must pass too
  }
  Check(!check.components.empty());
  // A drive letter is refused where the name the reader joins to the target begins. Further
  // in ("./C:/x", "a/C:/b") it is an ordinary name on POSIX, and Windows refuses every colon.
  Check(!StartsWithDrive(layout == EntryLayout::BareNames ? check.components.front() : stored));
  std::string landing;
  for (const std::string& part : check.components) {
    Check(!part.empty() && part != ".");
    for (const char c : part) {
      Check(!IsSeparator(c));
    }
    landing += landing.empty() ? part : "/" + part;
  }
  CheckStaysInside(landing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stored(reinterpret_cast<const char*>(data), size);
  for (const EntryLayout layout : {EntryLayout::BareNames, EntryLayout::KeptFolders}) {
    for (const EntryType type : {EntryType::File, EntryType::Folder, EntryType::Link, EntryType::Other}) {
      CheckOne(stored, type, layout);
    }
  }
  return 0;
}
