/*
 * Builds the source browser column and keeps its parts in step. A chosen drive sets the folder
 * tree's directory; the tree's Changed signal then moves the file list and the drive box to that
 * folder before FolderChanged goes out. Filter toggles and menu entries only raise signals here:
 * the pane's user answers them, for the filters by calling ApplyFilters. The tree holds the chosen
 * folder, while the file list holds the mask, the entries and their selection.
 */
#include "gui/source_pane.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/builtin_pictures.h"
#include "gui/directory_list_box.h"
#include "gui/drive_combo_box.h"
#include "gui/file_list_box.h"
#include "gui/flow_layout.h"
#include "gui/painting.h"
#include "gui/pane_controls.h"
#include "util/path_names.h"

namespace kelvra::gui {

SourcePane::SourcePane(QWidget* parent)
    : QWidget(parent),
      title_(NewLabel(this, "Label1", QStringLiteral("   File Browser   "))),
      driveBox_(new DriveComboBox(QStringLiteral("DriveComboBox1"),
                                  QStringLiteral("Uses this to select the drive your  roms are located on."), this)),
      folderTree_(new DirectoryListBox(QStringLiteral("DirectoryListBox1"),
                                       QStringLiteral("Use this to select the folder your roms are in."), this)),
      fileTypesLabel_(NewLabel(this, "Label4", QStringLiteral("Show file types :"))),
      ndsFilterBox_(nullptr),
      zipFilterBox_(nullptr),
      rarFilterBox_(nullptr),
      sevenZipFilterBox_(nullptr),
      fileList_(nullptr) {
  setObjectName(QStringLiteral("SourcePane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  title_->setFont(ArialFont(16));
  // Without this a child label doesn't fill its background, and the Window colour set below would
  // not show.
  title_->setAutoFillBackground(true);
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::Window, pictures::kActiveTitle);
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  title_->setPalette(titlePalette);
  column->addWidget(title_, 0, Qt::AlignRight);
  column->addWidget(driveBox_);
  // Stretch 2 here against 3 for the file list: 500 pixels shared by the two come to about 200 and
  // 300. The other rows have no stretch.
  column->addWidget(folderTree_, 2);

  StyleOnWallpaper(fileTypesLabel_);
  fileTypesLabel_->setFont(ArialFont(13, FontStyle::BoldItalic));
  column->addWidget(fileTypesLabel_);
  const QString filterHint =
      QStringLiteral("Use these to select to the types of files you want visible in the file browser");
  // Made without a parent because `column` is already this widget's layout; addLayout() takes it
  // over below.
  auto* filters = new FlowLayout(nullptr, 8);
  ndsFilterBox_ = NewCheckBox(this, "CheckBox11", QStringLiteral(".NDS"), filterHint);
  zipFilterBox_ = NewCheckBox(this, "CheckBox12", QStringLiteral(".ZIP"), filterHint);
  rarFilterBox_ = NewCheckBox(this, "CheckBox13", QStringLiteral(".RAR"), filterHint);
  sevenZipFilterBox_ = NewCheckBox(this, "CheckBox14", QStringLiteral(".7Z"), filterHint);
  for (QCheckBox* filter : {ndsFilterBox_, zipFilterBox_, rarFilterBox_, sevenZipFilterBox_}) {
    // Ticked before the connection is made, so the starting state raises no FiltersChanged.
    filter->setChecked(true);
    filters->addWidget(filter);
    connect(filter, &QCheckBox::toggled, this, &SourcePane::FiltersChanged);
  }
  column->addLayout(filters);

  // The starting mask is given here, as the constructor doesn't call ApplyFilters. It has to agree
  // with the four ticked boxes, or list and boxes would differ until the mask is next applied.
  fileList_ = new FileListBox(QStringLiteral("FileListBox1"),
                              QStringLiteral("Use this to select the roms you wan to process (Holding Ctrl or "
                                             "Shift allows you to select multiple roms)"),
                              kAllFileTypesMask, this);
  column->addWidget(fileList_, 3);

  driveBox_->setAccessibleName(QStringLiteral("Source drive"));
  folderTree_->setAccessibleName(QStringLiteral("Source folder"));
  fileList_->setAccessibleName(QStringLiteral("Source files"));

  connect(driveBox_, &DriveComboBox::DriveChosen, this,
          [this](const QString& drive) { folderTree_->SetDirectory(driveBox_->CurrentFolderOf(drive.toStdString())); });
  // The list and the drive box move before the signal goes out, so a listener that reads
  // ListedFolder() or Entries() doesn't get the previous folder's.
  connect(folderTree_, &DirectoryListBox::Changed, this, [this] {
    const std::string& folder = folderTree_->Directory();
    fileList_->SetDirectory(folder);
    driveBox_->FollowFolder(folder);
    emit FolderChanged();
  });
  CreateListActions();
}

void SourcePane::CreateListActions() {
  // With this policy Qt builds the context menu from the widget's own actions, in the order of the
  // addAction() calls below. The actions are children of the list and are deleted with it.
  fileList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  untrimAction_ = new QAction(QStringLiteral("Untrim"), fileList_);
  untrimAction_->setObjectName(QStringLiteral("UntrimAction"));
  untrimAction_->setToolTip(QStringLiteral("Restore the selected trimmed ROMs to full size"));
  toRawAction_ = new QAction(QStringLiteral("Convert save to raw"), fileList_);
  toRawAction_->setObjectName(QStringLiteral("ConvertSaveToRawAction"));
  toRawAction_->setToolTip(QStringLiteral("Write the saves of the selected files as raw saves beside them"));
  toDsvAction_ = new QAction(QStringLiteral("Convert save to DeSmuME (.dsv)"), fileList_);
  toDsvAction_->setObjectName(QStringLiteral("ConvertSaveToDsvAction"));
  toDsvAction_->setToolTip(QStringLiteral("Write the saves of the selected files as DeSmuME saves beside them"));
  chooseDatAction_ = new QAction(QStringLiteral("Choose DAT file..."), fileList_);
  chooseDatAction_->setObjectName(QStringLiteral("ChooseDatAction"));
  noDatAction_ = new QAction(QStringLiteral("No DAT"), fileList_);
  noDatAction_->setObjectName(QStringLiteral("NoDatAction"));
  noDatAction_->setToolTip(QStringLiteral("Identify and untrim without a DAT"));
  fileList_->addAction(untrimAction_);
  fileList_->addAction(toRawAction_);
  fileList_->addAction(toDsvAction_);
  fileList_->addAction(chooseDatAction_);
  fileList_->addAction(noDatAction_);
  connect(untrimAction_, &QAction::triggered, this, &SourcePane::UntrimRequested);
  // triggered() carries the action's checked state, so connecting it straight to
  // ConvertSaveRequested would pass that as `toDesmume`. The lambdas send a fixed choice instead:
  // false for raw, true for .dsv.
  connect(toRawAction_, &QAction::triggered, this, [this] { emit ConvertSaveRequested(false); });
  connect(toDsvAction_, &QAction::triggered, this, [this] { emit ConvertSaveRequested(true); });
  connect(chooseDatAction_, &QAction::triggered, this, &SourcePane::ChooseDatRequested);
  connect(noDatAction_, &QAction::triggered, this, &SourcePane::NoDatRequested);
}

// Sets all three parts directly instead of counting on the tree's Changed signal, since no
// FolderChanged is to go out.
void SourcePane::StartAt(const std::string& folder) {
  folderTree_->StartAt(folder);
  fileList_->SetDirectory(folder);
  driveBox_->FollowFolder(folder);
}

// Only the tree is told; its Changed handler brings the file list and the drive box along.
void SourcePane::SetFolder(const std::string& folder) {
  folderTree_->SetDirectory(folder);
}

const std::string& SourcePane::Folder() const {
  return folderTree_->Directory();
}

const std::string& SourcePane::ListedFolder() const {
  return fileList_->Directory();
}

const std::string& SourcePane::Mask() const {
  return fileList_->Mask();
}

SourceFileList SourcePane::Entries() const {
  return fileList_->Entries();
}

void SourcePane::ShowEntries(const SourceFileList& list) {
  fileList_->ShowEntries(list);
}

void SourcePane::RereadFiles() {
  fileList_->Reread();
}

void SourcePane::SelectAllFiles() {
  fileList_->SelectAllEntries();
}

void SourcePane::DeselectRows(const std::vector<std::pair<int, std::string>>& rows) {
  fileList_->DeselectRows(rows);
}

// Joins the patterns of the ticked boxes in a fixed order: .NDS with .7Z gives "*.nds;*.7z", all
// four give "*.nds;*.zip;*.rar;*.7z".
void SourcePane::ApplyFilters() {
  std::string mask;
  if (ndsFilterBox_->isChecked()) {
    mask += "*.nds";
  }
  if (zipFilterBox_->isChecked()) {
    mask += ";*.zip";
  }
  if (rarFilterBox_->isChecked()) {
    mask += ";*.rar";
  }
  if (sevenZipFilterBox_->isChecked()) {
    mask += ";*.7z";
  }
  fileList_->SetMask(mask);
}

void SourcePane::SetFollowingChanges(bool follow) {
  folderTree_->SetFollowingChanges(follow);
  fileList_->SetFollowingChanges(follow);
}

// Has to be called again when the DAT or the idle state changes, as the pane stores neither. For a
// DAT called games.dat the entry reads "Choose DAT file... (now games.dat)".
void SourcePane::ShowDatChoice(const std::string& datPath, bool idle) {
  chooseDatAction_->setText(
      datPath.empty() ? QStringLiteral("Choose DAT file...")
                      : QStringLiteral("Choose DAT file... (now %1)").arg(QString::fromStdString(FileNameOf(datPath))));
  untrimAction_->setEnabled(idle);
  toRawAction_->setEnabled(idle);
  toDsvAction_->setEnabled(idle);
  chooseDatAction_->setEnabled(idle);
  // There is no DAT to drop when the path is empty, so this entry then stays disabled even when
  // idle.
  noDatAction_->setEnabled(idle && !datPath.empty());
}

void SourcePane::FocusFiles() {
  fileList_->setFocus(Qt::OtherFocusReason);
}

}  // namespace kelvra::gui
