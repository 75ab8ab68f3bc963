#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QListWidget>

#include "gui/folder_watch.h"
#include "state/source_file_list.h"

namespace kelvra::gui {

// A file or folder name as the user reads it: UTF-8 where it is valid, otherwise taken as
// Latin-1 (names from old archives and network shares); the raw name is kept beside it.
QString ShownName(const std::string& rawName);

// The files of one folder that match a mask, sorted by name without regard to case, in a
// list the user can multi-select.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  FileListBox(const QString& name, const QString& hint, std::string mask, QWidget* parent = nullptr);

  [[nodiscard]] const std::string& Directory() const { return directory_; }
  [[nodiscard]] const std::string& Mask() const { return mask_; }
  // Each of these reads the list again; every selection is lost.
  void SetDirectory(const std::string& folder);
  void SetMask(const std::string& mask);
  void Reread();

  // The entries as shown: raw names, selection flags, the focused entry.
  [[nodiscard]] SourceFileList Entries() const;
  // Shows `list` as a run left it: its entries, selections and focused entry.
  void ShowEntries(const SourceFileList& list);
  // Shows `folder` from a listing read elsewhere (on a worker thread) with this list's mask.
  void ShowFolder(const std::string& folder, const SourceFileList& list);
  // The raw name behind row `row`.
  [[nodiscard]] std::string NameAt(int row) const;
  // Every entry selected; the focused entry stays the focused one.
  void SelectAllEntries();
  // Clears the selection of row `row` if it still holds `name` (the list may have been re-read).
  void DeselectRow(int row, const std::string& name);
  // The same for many rows at once: one change of the selection, however many rows.
  void DeselectRows(const std::vector<std::pair<int, std::string>>& rows);
  // Whether changes other programs make in the folder are followed (re-read after a quiet
  // spell, the selection kept by name); off while a run is changing the folder itself.
  void SetFollowingChanges(bool follow);

 private:
  void WatchFolder();
  void FolderChangedOutside();

  std::string directory_;
  std::string mask_;
  FolderWatch watch_;
  // The folder's modification time when its entries were last shown.
  std::int64_t shownStamp_ = 0;
};

}  // namespace kelvra::gui
