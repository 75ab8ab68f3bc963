/*
 * Builds the pane that shows either the output folder browser or the status log in the same place,
 * and passes on what its widgets report. The folder tree holds the current folder: Folder reads it
 * there, and SetFolder and the drive box move the tree. The tree's Changed signal goes out as
 * FolderChanged without touching the file list, drive box or path line; those follow once
 * ShowFolderFiles is called.
 */
#include "gui/output_pane.h"

#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/directory_list_box.h"
#include "gui/drive_combo_box.h"
#include "gui/file_list_box.h"
#include "gui/log_view.h"
#include "gui/option_bindings.h"
#include "gui/painting.h"
#include "gui/pane_controls.h"
#include "gui/user_font.h"

namespace kelvra::gui {

// Members are initialised in the order the header declares them, and most take outputPanel_ as
// their parent, so it must stay declared before them. Qt parents own the widgets, so the plain
// pointers need no delete.
OutputPane::OutputPane(QWidget* parent)
    : QWidget(parent),
      outputPanel_(new QWidget(this)),
      driveBox_(new DriveComboBox(QStringLiteral("DriveComboBox2"), QString(), outputPanel_)),
      folderTree_(new DirectoryListBox(QStringLiteral("DirectoryListBox2"), QString(), outputPanel_)),
      fileList_(new FileListBox(QStringLiteral("FileListBox2"), QString(), "*.*", outputPanel_)),
      freeSpaceCaption_(NewLabel(outputPanel_, "Label8", QStringLiteral("Free Space :"))),
      freeSpaceLabel_(NewLabel(outputPanel_, "Label9", QString())),
      separateFoldersBox_(NewCheckBox(outputPanel_, "JvCheckBox1", QStringLiteral("Output to seperate folders"),
                                      QStringLiteral("Select this to output games to individual folders"))),
      folderCaption_(NewLabel(outputPanel_, "Label6", QStringLiteral("Path : "))),
      folderLabel_(NewLabel(outputPanel_, "Label7", QString())),
      showLogAfterLabel_(NewLabel(outputPanel_, "Label2", QStringLiteral("Show log after?"))),
      showLogAfterBox_(NewCheckBox(outputPanel_, "CheckBox15", QString(),
                                   QStringLiteral("Tick here to display the status log after trimming."))),
      logView_(new LogView(this)) {
  setObjectName(QStringLiteral("LowerArea"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);

  outputPanel_->setObjectName(QStringLiteral("OutputPanel"));
  stack->addWidget(outputPanel_);
  auto* grid = new QGridLayout(outputPanel_);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);

  FollowUserFontSize(fileList_, 11, FontStyle::Regular);
  grid->addWidget(driveBox_, 0, 0);
  grid->addWidget(folderTree_, 1, 0);
  // Two rows high, so the list stands beside both the drive box and the tree.
  grid->addWidget(fileList_, 0, 1, 2, 1);
  // Extra height goes to the tree's row; the drive box and the lines below keep theirs.
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* freeSpace = new QHBoxLayout;
  for (QLabel* label : {freeSpaceCaption_, freeSpaceLabel_}) {
    StyleOnWallpaper(label);
    freeSpace->addWidget(label);
  }
  freeSpace->addStretch();
  grid->addLayout(freeSpace, 2, 0);
  grid->addWidget(separateFoldersBox_, 2, 1);

  auto* path = new QHBoxLayout;
  path->setSpacing(0);
  for (QLabel* label : {folderCaption_, folderLabel_}) {
    StyleOnWallpaper(label, 12);
    path->addWidget(label);
  }
  // A label's minimum width follows its text, so a long path would keep the column from narrowing,
  // and the resize that shortens the path would not come.
  folderLabel_->setMinimumWidth(1);
  path->addStretch();
  grid->addLayout(path, 3, 0);
  auto* showLog = new QHBoxLayout;
  StyleDarkText(showLogAfterLabel_);
  GiveLightBacking(showLogAfterLabel_);
  showLog->addStretch();
  showLog->addWidget(showLogAfterLabel_);
  showLog->addWidget(showLogAfterBox_);
  grid->addLayout(showLog, 3, 1);

  stack->addWidget(logView_);
  // A hidden widget takes no room in the layout, so the panel and the log can share one stack.
  logView_->hide();

  driveBox_->setAccessibleName(QStringLiteral("Output drive"));
  folderTree_->setAccessibleName(QStringLiteral("Output folder"));
  fileList_->setAccessibleName(QStringLiteral("Output files"));
  freeSpaceLabel_->setAccessibleName(QStringLiteral("Free space"));
  folderLabel_->setAccessibleName(QStringLiteral("Output folder path"));
  logView_->setAccessibleName(QStringLiteral("Status log"));
  // The check box's caption is the label beside it.
  showLogAfterLabel_->setBuddy(showLogAfterBox_);
  showLogAfterBox_->setAccessibleName(showLogAfterLabel_->text());

  // The tree is told to move before DriveChosen goes out, so a receiver that asks for Folder does
  // not do so ahead of the move.
  connect(driveBox_, &DriveComboBox::DriveChosen, this, [this](const QString& drive) {
    folderTree_->SetDirectory(driveBox_->CurrentFolderOf(drive.toStdString()));
    emit DriveChosen();
  });
  connect(folderTree_, &DirectoryListBox::Changed, this, &OutputPane::FolderChanged);
  connect(folderTree_, &DirectoryListBox::Gone, this, &OutputPane::FolderGone);
  connect(logView_, &LogView::DoubleClicked, this, &OutputPane::LogDoubleClicked);
  connect(logView_, &LogView::UndoRequested, this, &OutputPane::LogUndoRequested);
  connect(logView_, &LogView::OutputPanelRequested, this, &OutputPane::ShowOutputView);
  folderTree_->installEventFilter(this);
}

// Bind writes the model's state into each box at once and keeps the pointer for later changes from
// the model.
void OutputPane::BindOptions(OptionBindings& bindings) {
  bindings.Bind(OptionControl::ShowLogAfter, showLogAfterBox_);
  bindings.Bind(OptionControl::SeparateFolders, separateFoldersBox_);
}

// The tree reports nothing here, so the files, drive and path line are brought along directly.
void OutputPane::StartAt(const std::string& folder) {
  folderTree_->StartAt(folder);
  ShowFolderFiles(folder, nullptr);
}

// Setting the folder already shown raises no FolderChanged; a caller that still needs the
// follow-up must run it, as MainWindow::StartUp does.
void OutputPane::SetFolder(const std::string& folder) {
  folderTree_->SetDirectory(folder);
}

void OutputPane::RereadFolder() {
  folderTree_->Reread();
}

const std::string& OutputPane::Folder() const {
  return folderTree_->Directory();
}

void OutputPane::ShowFolderFiles(const std::string& folder, const SourceFileList* listing) {
  if (listing != nullptr) {
    fileList_->ShowFolder(folder, *listing);
  } else {
    fileList_->SetDirectory(folder);
  }
  driveBox_->FollowFolder(folder);
  // The path line reads the tree, not `folder`, so the tree must already stand there or the two
  // would disagree.
  ShowPathLine();
}

const std::string& OutputPane::FilesMask() const {
  return fileList_->Mask();
}

void OutputPane::ShowFreeSpace(const QString& text) {
  freeSpaceLabel_->setText(text);
}

void OutputPane::SetFollowingChanges(bool follow) {
  folderTree_->SetFollowingChanges(follow);
  fileList_->SetFollowingChanges(follow);
}

void OutputPane::ShowLogView() {
  // Hidden first, as both visible at once would ask the stack for room for the two together.
  outputPanel_->hide();
  logView_->show();
}

void OutputPane::ShowOutputView() {
  logView_->hide();
  outputPanel_->show();
}

bool OutputPane::LogViewShown() const {
  // isHidden goes by the last hide or show, so the answer holds while the window itself is off
  // screen; isVisible would be false then.
  return !logView_->isHidden();
}

void OutputPane::AppendLogLines(const std::vector<std::string>& lines) {
  logView_->AppendLines(lines);
}

void OutputPane::ClearLogView() {
  logView_->clear();
}

void OutputPane::ShowPathLine() {
  const QString folder = QString::fromStdString(folderTree_->Directory());
  // With a tree 200 pixels wide and a caption of 40, the path gets 160; a tree of 60 would leave
  // 20, which is raised to 40.
  const int room = std::max(40, folderTree_->width() - folderCaption_->sizeHint().width());
  folderLabel_->setText(folderLabel_->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
  folderLabel_->setToolTip(folder);
}

bool OutputPane::eventFilter(QObject* watched, QEvent* event) {
  // The tree already has its new width when this event arrives. The event is passed on, so the
  // tree still handles it.
  if (watched == folderTree_ && event->type() == QEvent::Resize) {
    ShowPathLine();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kelvra::gui
