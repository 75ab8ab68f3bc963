/*
 * Reads a folder's matching file names into a sorted list and marks entries in it as selected.
 * ReadSourceFileList passes each directory entry through the folder and hidden tests, then the
 * mask, and sorts once at the end. SelectNames sorts again, as it may append names, so an index
 * taken before it may point at another entry.
 */
#include "state/source_file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/name_order.h"
#include "util/path_names.h"
#include "util/text_utils.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

const std::string& NameOf(const SourceEntry& entry) {
  return entry.name;
}

bool IsHidden(const fs::directory_entry& entry) {
#ifdef _WIN32
  const DWORD attrs = GetFileAttributesW(entry.path().c_str());
  // The failure value has every bit set, so without the first test a file whose attributes cannot
  // be read would count as hidden.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
  return FromFsPath(entry.path().filename()).starts_with('.');
#endif
}

}  // namespace

int SourceFileList::SelectedCount() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.selected; }));
}

void SourceFileList::SelectAll() {
  for (auto& entry : entries) {
    entry.selected = true;
  }
}

void SourceFileList::SelectNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    if (it == entries.end()) {
      entries.push_back({name, true});
    } else {
      it->selected = true;
    }
  }
  SortByNameIgnoringCase(entries, NameOf);
}

bool MatchesFileTypeMask(const std::string& name, const std::string& mask) {
  const std::string upperName = UpperText(name);
  std::size_t start = 0;
  while (start <= mask.size()) {
    // For "*.zip;*.nds" the first pass takes 0 to 5; the second starts at 6, finds no ";" and ends
    // at the size, 11. Start then becomes 12 and the loop stops.
    const auto end = std::min(mask.find(';', start), mask.size());
    const std::string pattern = UpperText(mask.substr(start, end - start));
    if (pattern == "*.*" || pattern == "*") {
      return true;  // as on Windows, "*.*" lists every file, with or without an extension
    }
    if (pattern.starts_with("*") && upperName.size() >= pattern.size() - 1 && upperName.ends_with(pattern.substr(1)) &&
        pattern.size() > 1) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

SourceFileList ReadSourceFileList(const std::string& folder, const std::string& mask) {
  SourceFileList list;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // A failed type query has its own error code, so it does not end the scan; the entry then
    // counts as no folder.
    std::error_code typeError;
    if (it->is_directory(typeError) || IsHidden(*it)) {
      continue;
    }
    const std::string name = FromFsPath(it->path().filename());
    if (MatchesFileTypeMask(name, mask)) {
      list.entries.push_back({name, false});
    }
  }
  SortByNameIgnoringCase(list.entries, NameOf);
  return list;
}

}  // namespace kelvra
