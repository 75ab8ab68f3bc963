#include "rename/rename_run.h"

#include <algorithm>
#include <vector>

#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

void RenameRun::RenameFiles() {
  RenamedCount_ = 0;
  SourceFileList& list = state_.SourceFileList;
  const int focused = list.focusedIndex;
  list.focusedIndex = -1;

  // Entries are addressed by index in the list as it stood at the start.
  const std::size_t count = list.entries.size();
  const auto selected = static_cast<std::size_t>(list.SelectedCount());
  std::size_t done = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!list.entries[i].selected) {
      continue;
    }
    if (host_.CancelRequested()) {
      Log("Run cancelled: the remaining files were not processed.");
      break;
    }
    CurrentIndex = i;
    CurrentPath = JoinPath(state_.SourceFolder, list.entries[i].name);
    options_ = host_.CurrentOptions();

    const std::string ext = UpperText(ExtensionOf(CurrentPath));
    if (ext == ".NDS") {
      RenamePlainRom();
    } else if (ext == ".ZIP") {
      RenameInZip();
    } else if (ext == ".RAR") {
      RenameInRar();
    } else if (ext == ".7Z") {
      RenameInSevenZip();
    }
    host_.Progress(++done, selected);
  }

  // Re-read: renamed, new and deleted files show; the entries left selected stay selected.
  std::vector<std::string> stillSelected;
  for (const SourceEntry& entry : list.entries) {
    if (entry.selected) {
      stillSelected.push_back(entry.name);
    }
  }
  list = ReadSourceFileList(state_.SourceFolder, state_.FileTypeMask);
  for (SourceEntry& entry : list.entries) {
    entry.selected = std::find(stillSelected.begin(), stillSelected.end(), entry.name) != stillSelected.end();
  }
  list.focusedIndex = focused < static_cast<int>(list.entries.size()) ? focused : -1;
  Log("Renamed " + std::to_string(RenamedCount_) + " ROMs succesfully");
}

void RenameRun::Deselect() {
  state_.SourceFileList.entries[CurrentIndex].selected = false;
  host_.EntryHandled(CurrentIndex);
}

}  // namespace kelvra
