#include "gui/file_list_box.h"

#include "gui/painting.h"

namespace kelvra::gui {

FileListBox::FileListBox(const QString& name, const QString& hint, std::string mask, QWidget* parent)
    : QListWidget(parent), mask_(std::move(mask)) {
  setObjectName(name);
  setToolTip(hint);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

void FileListBox::SetDirectory(const std::string& folder) {
  directory_ = folder;
  Reread();
}

void FileListBox::SetMask(const std::string& mask) {
  mask_ = mask;
  Reread();
}

void FileListBox::Reread() {
  clear();
  if (directory_.empty()) {
    return;
  }
  for (const SourceEntry& entry : ReadSourceFileList(directory_, mask_).entries) {
    addItem(QString::fromStdString(entry.name));
  }
}

SourceFileList FileListBox::Entries() const {
  SourceFileList list;
  list.entries.reserve(static_cast<std::size_t>(count()));
  for (int row = 0; row < count(); ++row) {
    list.entries.push_back({item(row)->text().toStdString(), item(row)->isSelected()});
  }
  list.focusedIndex = currentRow();
  return list;
}

void FileListBox::SelectAllEntries() {
  if (count() == 0) {
    return;
  }
  const int focused = currentRow();
  for (int row = 0; row < count(); ++row) {
    item(row)->setSelected(true);
  }
  setCurrentRow(focused, QItemSelectionModel::NoUpdate);
}

void FileListBox::Deselect(const std::string& name) {
  for (QListWidgetItem* entry : findItems(QString::fromStdString(name), Qt::MatchExactly)) {
    entry->setSelected(false);
  }
}

}  // namespace kelvra::gui
