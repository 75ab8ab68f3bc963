#pragma once

#include <string>
#include <vector>

namespace kelvra {

inline constexpr const char* kAllFileTypesMask = "*.zip;*.rar;*.7z;*.nds";

struct SourceEntry {
  std::string name;
  bool selected = false;
};

// The file browser's list: matching file names of the source folder, sorted by name
// without regard to case, each with its selection flag.
struct SourceFileList {
  std::vector<SourceEntry> entries;
  int focusedIndex = -1;

  [[nodiscard]] int SelectedCount() const;
  void SelectAll();
  // Selects the entries of these names; a name not in the list is added (as a file deleted
  // after the user selected it) and the list is sorted again.
  void SelectNames(const std::vector<std::string>& names);
};

// Whether `name` matches one of the ";"-separated "*.ext" patterns, without regard to case;
// "*.*" matches every name.
bool MatchesFileTypeMask(const std::string& name, const std::string& mask);

// The list as the file browser shows `folder`: files only (no folders, no hidden files),
// matching `mask`, sorted by name without regard to case, nothing selected.
SourceFileList ReadSourceFileList(const std::string& folder, const std::string& mask = kAllFileTypesMask);

}  // namespace kelvra
