/*
 * Lists one folder's matching files and keeps their raw names recoverable, since a file name need
 * not be valid UTF-8. SetDirectory, SetMask and Reread read the folder, ShowFolder takes a ready
 * listing, and ShowEntries then refills the list, renews the watch and notes the folder's time
 * stamp. When the watch reports a change and the stamp differs, FolderChangedOutside reads again
 * and carries the selection and focus over by name. Code that needs the real file name must use
 * NameAt, not the item text.
 */
#include "gui/file_list_box.h"

#include <sys/stat.h>

#include <unordered_set>

#include <QFile>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStringDecoder>

#include "gui/painting.h"

namespace kelvra::gui {

namespace {

constexpr int kRawNameRole = Qt::UserRole;

// The folder's modification time in nanoseconds (0 when it cannot be read): files added,
// removed or renamed change it.
std::int64_t FolderStamp(const std::string& folder) {
  struct stat status {};
  if (folder.empty() || ::stat(folder.c_str(), &status) != 0) {
    return 0;
  }
  // Seconds and nanoseconds in one number: 5 s and 7 ns give 5000000007. Writing into an existing
  // file does not alter the folder's time.
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// Rows in ascending runs as selection ranges: selecting or deselecting thousands of rows one
// by one costs time in proportion to the rows times the ranges.
class RowRanges {
 public:
  explicit RowRanges(const QAbstractItemModel& model) : model_(model) {}
  // Expects rows in ascending order: 2, 3, 4, 7 become the ranges 2-4 and 7-7. A row that does not
  // follow the last one starts a new range.
  void Add(int row) {
    if (first_ >= 0 && row == last_ + 1) {
      last_ = row;
      return;
    }
    Flush();
    first_ = last_ = row;
  }
  QItemSelection Take() {
    // The last run is still open here and would be lost without this. The ranges are moved out, so
    // a RowRanges is used for one selection.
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
  // The decoder converts when its result is turned into a QString, so this must come before
  // hasError(). Stateless makes a sequence cut off at the end count as an error instead of being
  // held for a next call.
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
  // One line per entry: the view need not measure thousands of entries to lay them out.
  setUniformItemSizes(true);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  connect(&watch_, &FolderWatch::Settled, this, &FileListBox::FolderChangedOutside);
}

void FileListBox::SetDirectory(const std::string& folder) {
  directory_ = folder;
  Reread();
}

void FileListBox::SetFollowingChanges(bool follow) {
  watch_.SetFollowing(follow);
}

void FileListBox::WatchFolder() {
  watch_.Watch({QFile::decodeName(QByteArray::fromStdString(directory_))});
}

void FileListBox::FolderChangedOutside() {
  // An equal stamp means no entry was added, removed or renamed since the list was shown, so the
  // user's list is left alone.
  if (directory_.empty() || FolderStamp(directory_) == shownStamp_) {
    return;
  }
  SourceFileList list = ReadSourceFileList(directory_, mask_);
  // Names are gathered before ShowEntries clears the list, because row numbers shift when files
  // come and go.
  std::unordered_set<std::string> selected;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    selected.insert(NameAt(index.row()));
  }
  // Without a current row this is empty, which matches no file, so focusedIndex stays -1.
  const std::string focused = NameAt(currentRow());
  list.focusedIndex = -1;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    list.entries[i].selected = selected.contains(list.entries[i].name);
    if (list.entries[i].name == focused) {
      list.focusedIndex = static_cast<int>(i);
    }
  }
  const int scrolled = verticalScrollBar()->value();
  ShowEntries(list);
  // The scroll bar limits the value to its new range if the list became shorter.
  verticalScrollBar()->setValue(scrolled);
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

void FileListBox::ShowFolder(const std::string& folder, const SourceFileList& list) {
  // Must be set before ShowEntries, which watches and stamps directory_. The caller's listing has
  // to be of this same folder.
  directory_ = folder;
  ShowEntries(list);
}

void FileListBox::ShowEntries(const SourceFileList& list) {
  WatchFolder();
  shownStamp_ = FolderStamp(directory_);
  // Held off until the end, so the list is painted once and not while it is half filled.
  setUpdatesEnabled(false);
  clear();
  RowRanges selected(*model());
  int row = 0;
  // One insertion for all entries; the raw name is kept only where the shown one differs.
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(list.entries.size()));
  for (const SourceEntry& entry : list.entries) {
    shown.push_back(ShownName(entry.name));
  }
  addItems(shown);
  for (const SourceEntry& entry : list.entries) {
    const QByteArray raw = QByteArray::fromStdString(entry.name);
    // The raw byte E9 is shown as "é", which in UTF-8 is C3 A9: the two differ, so the byte is
    // stored. A valid UTF-8 name comes back unchanged and needs no copy.
    if (shown[row].toUtf8() != raw) {
      item(row)->setData(kRawNameRole, raw);
    }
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
    // NoUpdate moves the focus alone; the default would replace the selection just restored.
    setCurrentRow(list.focusedIndex, QItemSelectionModel::NoUpdate);
  }
  setUpdatesEnabled(true);
}

std::string FileListBox::NameAt(int row) const {
  const QListWidgetItem* entry = item(row);
  // Covers row -1 (no current row) as well as rows past the end.
  if (entry == nullptr) {
    return {};
  }
  const QVariant raw = entry->data(kRawNameRole);
  return (raw.isValid() ? raw.toByteArray() : entry->text().toUtf8()).toStdString();
}

SourceFileList FileListBox::Entries() const {
  SourceFileList list;
  list.entries.reserve(static_cast<std::size_t>(count()));
  for (int row = 0; row < count(); ++row) {
    list.entries.push_back({NameAt(row), false});
  }
  // Read range by range: asking row by row costs the rows times the ranges.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom() && row < count(); ++row) {
      list.entries[static_cast<std::size_t>(row)].selected = true;
    }
  }
  list.focusedIndex = currentRow();
  return list;
}

void FileListBox::SelectAllEntries() {
  if (count() == 0) {
    return;
  }
  const int focused = currentRow();
  // One range spans the whole list; the empty list was turned away above, as it has no first or
  // last row.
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
    // A pair whose row now holds another name, or no longer exists, is skipped, so a stale report
    // cannot deselect the wrong file.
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
