#pragma once
// The lower right area: the output folder panel (drive, folder tree, its files, free space,
// path, "Output to seperate folders", "Show log after?") or, in its place, the status log.

#include <string>
#include <vector>

#include <QWidget>

#include "state/source_file_list.h"

class QCheckBox;
class QLabel;

namespace kelvra::gui {

class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class LogView;
class OptionBindings;

class OutputPane : public QWidget {
  Q_OBJECT

 public:
  explicit OutputPane(QWidget* parent = nullptr);
  void BindOptions(OptionBindings& bindings);

  // Where the browser stands before start-up moves it; raises nothing.
  void StartAt(const std::string& folder);
  // Shows `folder`; raises FolderChanged when it is another one.
  void SetFolder(const std::string& folder);
  // Reads the folder tree again; raises FolderChanged.
  void RereadFolder();
  [[nodiscard]] const std::string& Folder() const;
  // The file list, the drive and the path line follow `folder`; `listing`, when given, is the
  // folder's list as a run has just read it.
  void ShowFolderFiles(const std::string& folder, const SourceFileList* listing);
  [[nodiscard]] const std::string& FilesMask() const;
  void ShowFreeSpace(const QString& text);
  // Off while a run changes the folders itself.
  void SetFollowingChanges(bool follow);

  void ShowLogView();
  void ShowOutputView();
  [[nodiscard]] bool LogViewShown() const;
  void AppendLogLines(const std::vector<std::string>& lines);
  void ClearLogView();

 signals:
  void FolderChanged();
  // The folder shown went away outside the program.
  void FolderGone(const QString& folder);
  void DriveChosen();
  void LogDoubleClicked();
  void LogUndoRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The folder tree's folder, shortened to the tree's width.
  void ShowPathLine();

  QWidget* outputPanel_;
  DriveComboBox* driveBox_;
  DirectoryListBox* folderTree_;
  FileListBox* fileList_;
  QLabel* freeSpaceCaption_;
  QLabel* freeSpaceLabel_;
  QCheckBox* separateFoldersBox_;
  QLabel* folderCaption_;
  QLabel* folderLabel_;
  QLabel* showLogAfterLabel_;
  QCheckBox* showLogAfterBox_;
  LogView* logView_;
};

}  // namespace kelvra::gui
