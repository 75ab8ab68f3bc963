#pragma once
// The source browser: the drive, the folder tree, the file-type filters and the list of files
// the commands work on, with the list's menu (untrim, save conversion, the DAT to match against).

#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "state/source_file_list.h"

class QAction;
class QCheckBox;
class QLabel;

namespace kelvra::gui {

class DirectoryListBox;
class DriveComboBox;
class FileListBox;

class SourcePane : public QWidget {
  Q_OBJECT

 public:
  explicit SourcePane(QWidget* parent = nullptr);

  // Where the browser stands before start-up moves it; raises nothing.
  void StartAt(const std::string& folder);
  // Shows `folder`; raises FolderChanged when it is another one.
  void SetFolder(const std::string& folder);
  [[nodiscard]] const std::string& Folder() const;
  // The folder and mask the file list shows, and its entries with their selection.
  [[nodiscard]] const std::string& ListedFolder() const;
  [[nodiscard]] const std::string& Mask() const;
  [[nodiscard]] SourceFileList Entries() const;
  void ShowEntries(const SourceFileList& list);
  void RereadFiles();
  void SelectAllFiles();
  void DeselectRows(const std::vector<std::pair<int, std::string>>& rows);
  // The mask the filter boxes ask for takes effect.
  void ApplyFilters();
  // Off while a run changes the folders itself.
  void SetFollowingChanges(bool follow);
  // The menu's DAT entries: the DAT chosen (none: empty), and whether they may be used now.
  void ShowDatChoice(const std::string& datPath, bool idle);
  void FocusFiles();

 signals:
  void FolderChanged();
  // A filter box was ticked or unticked.
  void FiltersChanged();
  void UntrimRequested();
  // "Convert save": to DeSmuME's .dsv when `toDesmume`, else to raw.
  void ConvertSaveRequested(bool toDesmume);
  void ChooseDatRequested();
  void NoDatRequested();

 private:
  void CreateListActions();

  QLabel* title_;
  DriveComboBox* driveBox_;
  DirectoryListBox* folderTree_;
  QLabel* fileTypesLabel_;
  QCheckBox* ndsFilterBox_;
  QCheckBox* zipFilterBox_;
  QCheckBox* rarFilterBox_;
  QCheckBox* sevenZipFilterBox_;
  FileListBox* fileList_;
  QAction* untrimAction_ = nullptr;
  QAction* toRawAction_ = nullptr;
  QAction* toDsvAction_ = nullptr;
  QAction* chooseDatAction_ = nullptr;
  QAction* noDatAction_ = nullptr;
};

}  // namespace kelvra::gui
