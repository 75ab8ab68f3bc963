#include "gui/file_list_box.h"

#include <QStringDecoder>

#include "gui/painting.h"

namespace kelvra::gui {

namespace {

constexpr int kRawNameRole = Qt::UserRole;

}  // namespace

QString ShownName(const std::string& rawName) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString shown = utf8(QByteArrayView(rawName.data(), static_cast<qsizetype>(rawName.size())));
  if (utf8.hasError()) {
    shown = QString::fromLatin1(rawName.data(), static_cast<qsizetype>(rawName.size()));
  }
  return shown;
}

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
  if (directory_.empty()) {
    clear();
    return;
  }
  ShowEntries(ReadSourceFileList(directory_, mask_));
}

void FileListBox::ShowEntries(const SourceFileList& list) {
  clear();
  for (const SourceEntry& entry : list.entries) {
    auto* item = new QListWidgetItem(ShownName(entry.name), this);
    item->setData(kRawNameRole, QByteArray::fromStdString(entry.name));
    item->setSelected(entry.selected);
  }
  if (list.focusedIndex >= 0 && list.focusedIndex < count()) {
    setCurrentRow(list.focusedIndex, QItemSelectionModel::NoUpdate);
  }
}

std::string FileListBox::NameAt(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr ? entry->data(kRawNameRole).toByteArray().toStdString() : std::string();
}

SourceFileList FileListBox::Entries() const {
  SourceFileList list;
  list.entries.reserve(static_cast<std::size_t>(count()));
  for (int row = 0; row < count(); ++row) {
    list.entries.push_back({NameAt(row), item(row)->isSelected()});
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

void FileListBox::DeselectRow(int row, const std::string& name) {
  if (row >= 0 && row < count() && NameAt(row) == name) {
    item(row)->setSelected(false);
  }
}

}  // namespace kelvra::gui
