/*
 * Shows the chain of folders from the root down to the current one, then its subfolders, and moves
 * when a row is activated. Fill rebuilds the rows and the watched folders from directory_.
 * SetDirectory and Reread emit Changed after filling, StartAt does not. Changes on disk arrive
 * through FolderWatch at FolderChangedOutside, which refills when the subfolders differ from
 * shownSubfolders_, or moves up when the folder has gone.
 */
#include "gui/directory_list_box.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "gui/builtin_pictures.h"
#include "gui/file_list_box.h"
#include "util/name_order.h"
#include "util/path_names.h"

namespace fs = std::filesystem;

namespace kelvra::gui {

namespace {

constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndent = 10;

class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves: a row at depth 3 starts 30 pixels in.
    indented.rect.adjust(index.data(kDepthRole).toInt() * kIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
};

std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error codes keep an unreadable folder from throwing: the list is then empty or ends early.
  // An entry whose own type cannot be read is just skipped.
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    const std::string name = FromFsPath(it->path().filename());
    if (it->is_directory(typeError) && !name.starts_with('.')) {
      names.push_back(name);
    }
  }
  // Directory order is unspecified, so the sort also lets FolderChangedOutside compare two lists.
  SortByNameIgnoringCase(names, [](const std::string& name) -> const std::string& { return name; });
  return names;
}

}  // namespace

// For "/srv/roms/ds" the result is "/", "/srv", "/srv/roms" and "/srv/roms/ds"; an empty path
// gives an empty chain.
std::vector<std::string> FolderChain(const std::string& folder) {
  const fs::path path = ToFsPath(folder);
  std::vector<std::string> chain;
  fs::path walked = path.root_path();
  if (!walked.empty()) {
    chain.push_back(FromFsPath(walked));
  }
  for (const fs::path& part : path.relative_path()) {
    // A trailing separator yields an empty last part, which would repeat the folder.
    if (part.empty()) {
      continue;
    }
    walked /= part;
    chain.push_back(FromFsPath(walked));
  }
  return chain;
}

std::string NearestExistingFolder(const std::string& folder) {
  std::vector<std::string> chain = FolderChain(folder);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::error_code ec;
    if (!fs::is_directory(ToFsPath(*it), ec)) {
      continue;
    }
    // The folder as given, not as the chain spells it, when it is there itself.
    if (it == chain.rbegin()) {
      return folder;
    }
    return std::move(*it);
  }
  // Nothing in the chain exists, so the caller gets its own path back.
  return folder;
}

DirectoryListBox::DirectoryListBox(const QString& name, const QString& hint, QWidget* parent) : QListWidget(parent) {
  setObjectName(name);
  setToolTip(hint);
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // toStdString makes a copy that outlives the item, which Fill deletes while SetDirectory is
  // still running.
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetDirectory(item->data(Qt::UserRole).toByteArray().toStdString()); });
  connect(&watch_, &FolderWatch::Settled, this, &DirectoryListBox::FolderChangedOutside);
}

void DirectoryListBox::SetDirectory(const std::string& folder) {
  const std::string wanted = WithoutTrailingSeparator(folder);
  if (wanted == directory_) {
    return;
  }
  directory_ = wanted;
  Fill();
  emit Changed();
}

void DirectoryListBox::StartAt(const std::string& folder) {
  directory_ = WithoutTrailingSeparator(folder);
  Fill();
}

void DirectoryListBox::Reread() {
  Fill();
  emit Changed();
}

void DirectoryListBox::SetFollowingChanges(bool follow) {
  watch_.SetFollowing(follow);
}

void DirectoryListBox::FolderChangedOutside() {
  if (directory_.empty()) {
    return;
  }
  const std::string existing = NearestExistingFolder(directory_);
  if (existing != directory_) {
    // A copy, because a receiver of Gone may call SetDirectory; the box moves up to the nearest
    // folder only if it has not been moved already.
    const std::string gone = directory_;
    emit Gone(QString::fromStdString(gone));
    if (directory_ == gone) {
      SetDirectory(existing);
    }
    return;
  }
  if (Subfolders(directory_) == shownSubfolders_) {
    return;
  }
  // The folder the user has moved the highlight to stays highlighted, the view where it was.
  const QListWidgetItem* highlighted = currentItem();
  // Copied before Fill, which deletes the items. If that folder is gone, no row matches and Fill's
  // highlight on the current folder stays.
  const QByteArray highlightedFolder =
      highlighted != nullptr ? highlighted->data(Qt::UserRole).toByteArray() : QByteArray();
  const int scrolled = verticalScrollBar()->value();
  Fill();
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(Qt::UserRole).toByteArray() == highlightedFolder) {
      setCurrentRow(row);
      break;
    }
  }
  // Comes last, since Fill scrolls to the current folder's row.
  verticalScrollBar()->setValue(scrolled);
}

void DirectoryListBox::Fill() {
  clear();
  const std::vector<std::string> chain = FolderChain(directory_);
  // The folder itself shows subfolders coming and going; the ones above it show it (or one of
  // them) renamed or removed.
  QStringList watched;
  for (const std::string& folder : chain) {
    watched.push_back(QFile::decodeName(QByteArray::fromStdString(folder)));
  }
  watch_.Watch(watched);
  shownSubfolders_ = Subfolders(directory_);
  const QIcon open(pictures::FolderOpenIcon());
  const QIcon closed(pictures::FolderClosedIcon());
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const std::string& folder : chain) {
    // A root has no file name, so its row shows the path itself.
    const std::string name = FileNameOf(WithoutTrailingSeparator(folder));
    auto* item = new QListWidgetItem(open, ShownName(name.empty() ? folder : name), this);
    item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
    item->setData(kDepthRole, depth++);
    current = item;
  }
  for (const std::string& name : shownSubfolders_) {
    auto* item = new QListWidgetItem(closed, ShownName(name), this);
    item->setData(Qt::UserRole, QByteArray::fromStdString(JoinPath(directory_, name)));
    // After the chain's loop depth is one more than the current folder's, so the subfolders all
    // sit one step further in.
    item->setData(kDepthRole, depth);
  }
  if (current != nullptr) {
    setCurrentItem(current);
    scrollToItem(current);
  }
}

}  // namespace kelvra::gui
