#pragma once

#include <map>
#include <string>

#include <QComboBox>

namespace kelvra::gui {

// The drives of the machine: drive letters on Windows, mount points elsewhere. Each drive
// remembers the folder last shown on it.
class DriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  DriveComboBox(const QString& name, const QString& hint, QWidget* parent = nullptr);

  void ReadDrives();
  // The root folder of the drive shown.
  [[nodiscard]] std::string Drive() const;
  // Shows the drive that holds `folder` and remembers the folder as its current one.
  void FollowFolder(const std::string& folder);
  // The folder last shown on `drive`; its root when none.
  [[nodiscard]] std::string CurrentFolderOf(const std::string& drive) const;
  // The root of the drive that holds `folder`.
  [[nodiscard]] static std::string DriveOf(const std::string& folder);

 signals:
  // The user picked a drive (not raised when the box follows a folder).
  void DriveChosen(const QString& root);

 private:
  int AddDrive(const std::string& root, const QString& label);
  std::map<std::string, std::string> currentFolders_;
};

}  // namespace kelvra::gui
