#pragma once

#include <string>
#include <vector>

#include <QListWidget>

#include "gui/folder_watch.h"

namespace kelvra::gui {

// A folder tree in the classic form: the folders from the root down to the current one,
// then the current folder's subfolders. Double-click (or Enter) opens a folder.
class DirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  DirectoryListBox(const QString& name, const QString& hint, QWidget* parent = nullptr);

  [[nodiscard]] const std::string& Directory() const { return directory_; }
  // Shows `folder`; raises Changed only when it is not the folder already shown.
  void SetDirectory(const std::string& folder);
  // Shows `folder` without raising Changed: where the box stands when it is created.
  void StartAt(const std::string& folder);
  // Reads the folder's subfolders again; raises Changed.
  void Reread();
  // Whether changes other programs make are followed: subfolders that come and go are shown
  // after a quiet spell, and a shown folder that goes away gives way to the nearest folder
  // above it that is left (raising Gone, then Changed). Off while a run is changing the
  // folders itself.
  void SetFollowingChanges(bool follow);

 signals:
  void Changed();
  // The folder shown went away outside the program; a receiver may show another folder, else
  // the box moves to the nearest folder above it.
  void Gone(const QString& folder);

 private:
  void Fill();
  void FolderChangedOutside();

  std::string directory_;
  // The subfolders as last shown.
  std::vector<std::string> shownSubfolders_;
  FolderWatch watch_;
};

// The folders from the root down to `folder`, `folder` included.
std::vector<std::string> FolderChain(const std::string& folder);
// The last folder of FolderChain(`folder`) that is there; `folder` itself when it is.
std::string NearestExistingFolder(const std::string& folder);

}  // namespace kelvra::gui
