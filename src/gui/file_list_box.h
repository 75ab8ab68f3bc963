#pragma once

#include <string>

#include <QListWidget>

#include "state/source_file_list.h"

namespace kelvra::gui {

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

  // The entries as shown: names, selection flags, the focused entry.
  [[nodiscard]] SourceFileList Entries() const;
  // Every entry selected; the focused entry stays the focused one.
  void SelectAllEntries();
  void Deselect(const std::string& name);

 private:
  std::string directory_;
  std::string mask_;
};

}  // namespace kelvra::gui
