/*
 * Lists the volumes a user can keep files on and remembers, by drive root, the folder last shown
 * there. The root in native separators is the item data and the key for finding, sorting and
 * remembering; the item text is just for reading. ReadDrives builds the list, FollowFolder moves
 * it to a folder's drive without a signal, and a pick by the user goes out as DriveChosen.
 */
#include "gui/drive_combo_box.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStorageInfo>

#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra::gui {

namespace {

std::string NativeRoot(const QString& rootPath) {
  return QDir::toNativeSeparators(rootPath).toStdString();
}

// Mount points that hold no user files: kernel and memory file systems, snap images.
bool IsUserDrive(const QStorageInfo& volume) {
  if (!volume.isValid() || !volume.isReady()) {
    return false;
  }
#ifdef _WIN32
  return true;
#else
  // Tested before the device, so the root volume is listed even when its device is not under
  // "/dev/".
  if (volume.isRoot()) {
    return true;
  }
  const QString root = volume.rootPath();
  return volume.device().startsWith("/dev/") && !root.startsWith(QLatin1String("/snap/")) &&
         !root.startsWith(QLatin1String("/boot"));
#endif
}

}  // namespace

DriveComboBox::DriveComboBox(const QString& name, const QString& hint, QWidget* parent) : QComboBox(parent) {
  setObjectName(name);
  setToolTip(hint);
  ReadDrives();
  connect(this, &QComboBox::activated, this, [this](int index) { emit DriveChosen(itemData(index).toString()); });
}

void DriveComboBox::ReadDrives() {
  const QSignalBlocker blocker(this);
  // Read before clear() wipes it, so the same drive can be shown again if it is still listed.
  const std::string shown = Drive();
  clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (IsUserDrive(volume)) {
      AddDrive(NativeRoot(volume.rootPath()), volume.displayName());
    }
  }
  const int index = findData(QString::fromStdString(shown));
  if (index >= 0) {
    setCurrentIndex(index);
  }
}

int DriveComboBox::AddDrive(const std::string& root, const QString& label) {
  const QString rootText = QString::fromStdString(root);
  int index = findData(rootText);
  if (index >= 0) {
    return index;
  }
  // A label that merely repeats the root is dropped; "/data" labelled "Backup" reads "/data
  // [Backup]".
  const QString shown = label.isEmpty() || label == rootText || QDir::toNativeSeparators(label) == rootText
                            ? rootText
                            : rootText + QStringLiteral("  [") + label + QLatin1Char(']');
  // Drives stay sorted by their root, so "/" comes first.
  index = 0;
  while (index < count() && itemData(index).toString() < rootText) {
    ++index;
  }
  insertItem(index, shown, rootText);
  return index;
}

std::string DriveComboBox::Drive() const {
  return currentData().toString().toStdString();
}

std::string DriveComboBox::DriveOf(const std::string& folder) {
  const QStorageInfo volume(QString::fromStdString(folder));
  if (volume.isValid()) {
    return NativeRoot(volume.rootPath());
  }
  // Without a valid volume the root is taken from the path's own text, and a relative path gives a
  // lone separator.
  const auto root = ToFsPath(folder).root_path();
  return root.empty() ? std::string(1, kPathSeparator) : FromFsPath(root);
}

void DriveComboBox::FollowFolder(const std::string& folder) {
  const std::string drive = DriveOf(folder);
  currentFolders_[drive] = folder;
  const QSignalBlocker blocker(this);
  const QStorageInfo volume(QString::fromStdString(folder));
  // AddDrive returns the row already there, or adds a drive that ReadDrives passed over or that
  // was mounted later.
  setCurrentIndex(AddDrive(drive, volume.isValid() ? volume.displayName() : QString()));
}

std::string DriveComboBox::CurrentFolderOf(const std::string& drive) const {
  const auto it = currentFolders_.find(drive);
  // The remembered folder may have been deleted since, in which case the drive's root stands in.
  if (it != currentFolders_.end() && FolderCanBeOpened(it->second)) {
    return it->second;
  }
  return drive;
}

}  // namespace kelvra::gui
