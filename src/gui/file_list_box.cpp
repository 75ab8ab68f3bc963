#include "gui/file_list_box.h"

#include <QItemSelectionModel>
#include <QStringDecoder>

#include "gui/painting.h"

namespace kelvra::gui {

namespace {

constexpr int kRawNameRole = Qt::UserRole;

// Rows in ascending runs as selection ranges: selecting or deselecting thousands of rows one
// by one costs time in proportion to the rows times the ranges.
class RowRanges {
 public:
  explicit RowRanges(const QAbstractItemModel& model) : model_(model) {}
  void Add(int row) {
    if (first_ >= 0 && row == last_ + 1) {
      last_ = row;
      return;
    }
    Flush();
    first_ = last_ = row;
  }
  QItemSelection Take() {
    Flush();
    return std::move(ranges_);
  }

 private:
  void Flush() {
    if (first_ >= 0) {
      ranges_.append(QItemSelectionRange(model_.index(first_, 0), model_.index(last_, 0)));
    }
    first_ = last_ = -1;
  }
  const QAbstractItemModel& model_;
  QItemSelection ranges_;
  int first_ = -1;
  int last_ = -1;
};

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
  setUpdatesEnabled(false);
  clear();
  RowRanges selected(*model());
  int row = 0;
  for (const SourceEntry& entry : list.entries) {
    auto* item = new QListWidgetItem(ShownName(entry.name));
    item->setData(kRawNameRole, QByteArray::fromStdString(entry.name));
    addItem(item);
    if (entry.selected) {
      selected.Add(row);
    }
    ++row;
  }
  const QItemSelection selection = selected.Take();
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::Select);
  }
  if (list.focusedIndex >= 0 && list.focusedIndex < count()) {
    setCurrentRow(list.focusedIndex, QItemSelectionModel::NoUpdate);
  }
  setUpdatesEnabled(true);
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
  selectionModel()->select(QItemSelection(model()->index(0, 0), model()->index(count() - 1, 0)),
                           QItemSelectionModel::Select);
  setCurrentRow(focused, QItemSelectionModel::NoUpdate);
}

void FileListBox::DeselectRow(int row, const std::string& name) {
  DeselectRows({{row, name}});
}

void FileListBox::DeselectRows(const std::vector<std::pair<int, std::string>>& rows) {
  RowRanges handled(*model());
  for (const auto& [row, name] : rows) {
    if (row >= 0 && row < count() && NameAt(row) == name) {
      handled.Add(row);
    }
  }
  const QItemSelection selection = handled.Take();
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::Deselect);
  }
}

}  // namespace kelvra::gui
