#include "trim/trim_run.h"

#include "util/megabyte_text.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

std::string TotalsLine(const char* label, std::int64_t bytes) {
  return label + MegabyteText(bytes) + "MB (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

void TrimRun::TrimFiles() {
  SourceFileList& list = state_.SourceFileList;
  Log("Starting Trimmer ( " + std::to_string(list.SelectedCount()) + " ROMs)");
  state_.TrimmedTotal = 0;
  state_.UntrimmedTotal = 0;
  TrimmedCount_ = 0;
  list.focusedIndex = -1;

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
    CurrentPath = JoinPath(state_.SourceFolder, list.entries[i].name);
    list.entries[i].selected = false;
    host_.EntryHandled(i);
    options_ = host_.CurrentOptions();

    // Each test looks at the path as it is then: a plain ROM's step may move it to a copy.
    if (UpperText(ExtensionOf(CurrentPath)) == ".NDS") {
      TrimPlainRom();
    }
    if (UpperText(ExtensionOf(CurrentPath)) == ".ZIP") {
      TrimInZip();
    }
    if (UpperText(ExtensionOf(CurrentPath)) == ".RAR") {
      TrimInRar();
    }
    if (UpperText(ExtensionOf(CurrentPath)) == ".7Z") {
      TrimInSevenZip();
    }
    host_.Progress(++done, selected);
  }

  Log("Successfully trimmed " + std::to_string(TrimmedCount_) + " roms");
  Log(TotalsLine("Total size of files untrimmed = ", state_.UntrimmedTotal));
  Log(TotalsLine("Total size of files trimmed = ", state_.TrimmedTotal));
  Log(TotalsLine("Total of space saved = ", state_.UntrimmedTotal - state_.TrimmedTotal));
  list = ReadSourceFileList(state_.SourceFolder, state_.FileTypeMask);
  host_.YieldPoint();
}

}  // namespace kelvra
