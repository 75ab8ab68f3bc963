#include "gui/main_form.h"

#include <exception>
#include <utility>

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include "gui/builtin_pictures.h"
#include "gui/extras_form.h"
#include "gui/status_log_form.h"
#include "gui/title_bar.h"
#include "gui/wallpaper_files.h"
#include "state/free_space_text.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/megabyte_text.h"
#include "util/path_names.h"

namespace kelvra::gui {

TForm1::TForm1(const WindowEnvironment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      environment_(environment),
      runs_(state_, [this] { return CurrentOptions(); }) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Kelvra v0.11"));
  setWindowIcon(pictures::ProgramIcon());
  setMinimumSize(kMinimumSize);
  setGeometry(kDesignedGeometry);
  setAcceptDrops(true);
  setMouseTracking(true);
  CreateControls();
  CreateSourceListActions();
  CreateShortcuts();
  NameControlsForAccessibility();
  ConnectEvents();
  state_.StatusLog.SetListener([this](const std::string& /*line*/) { LogLineAdded(); });
  StartUp();
  // The keyboard starts where the work starts: in the list of files to pick.
  sourceFileList_->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() {
  runs_.Cancel();
  runs_.Wait();
  ShutDown();
  state_.StatusLog.SetListener(nullptr);
}

void TForm1::SetSideWindows(TForm2* extras, TStatusLogForm* statusLog) {
  extras_ = extras;
  statusLog_ = statusLog;
  if (statusLog_ != nullptr) {
    connect(statusLog_, &TStatusLogForm::UndoRequested, this, &TForm1::RunUndoLastRename);
  }
}

void TForm1::ConnectEvents() {
  connect(sourceDriveBox_, &DriveComboBox::DriveChosen, this, &TForm1::SourceDriveChosen);
  connect(sourceFolderTree_, &DirectoryListBox::Changed, this, &TForm1::SourceFolderChanged);
  for (QCheckBox* filter : {ndsFilterBox_, zipFilterBox_, rarFilterBox_, sevenZipFilterBox_}) {
    connect(filter, &QCheckBox::toggled, this, &TForm1::FileTypeFilterChanged);
  }
  connect(selectAllButton_, &QAbstractButton::clicked, this, &TForm1::SelectAllSourceFiles);
  connect(statusLogButton_, &QAbstractButton::clicked, this, &TForm1::ShowStatusLogWindow);
  connect(updateDatabaseButton_, &QAbstractButton::clicked, this, &TForm1::RunDatabaseUpdate);
  connect(trimButton_, &QAbstractButton::clicked, this, &TForm1::RunTrim);
  connect(fullRenameButton_, &QAbstractButton::clicked, this, &TForm1::RunFullRename);
  connect(trimQuickRenameButton_, &QAbstractButton::clicked, this, &TForm1::RunTrimAndQuickRename);
  connect(extrasButton_, &QAbstractButton::clicked, this, &TForm1::ShowExtrasWindow);
  connect(identifyButton_, &QAbstractButton::clicked, this, &TForm1::RunIdentify);
  connect(outputDriveBox_, &DriveComboBox::DriveChosen, this, &TForm1::OutputDriveChosen);
  connect(outputFolderTree_, &DirectoryListBox::Changed, this, &TForm1::OutputFolderChanged);
  connect(outputFolderTree_, &DirectoryListBox::Gone, this, &TForm1::OutputFolderGone);
  connect(logView_, &LogView::OutputPanelRequested, this, &TForm1::ShowOutputView);
  connect(logView_, &LogView::DoubleClicked, this, &TForm1::LogViewDoubleClicked);
  connect(logView_, &LogView::UndoRequested, this, &TForm1::UndoLogClear);
  connect(this, &TForm1::LogLinesPending, this, &TForm1::ShowQueuedLogLines, Qt::QueuedConnection);
  outputFolderTree_->installEventFilter(this);
  connect(cancelButton_, &QAbstractButton::clicked, this, &TForm1::CancelRun);
  connect(&runs_, &RunController::Started, this, &TForm1::RunStarted);
  connect(&runs_, &RunController::Ended, this, &TForm1::RunEnded);
  connect(&runs_, &RunController::ProgressChanged, this, [this](int done, int total) {
    // A progress bar whose text changes repaints itself, and the window behind it, at once;
    // an ordinary update is painted with everything else in the next turn of the loop.
    runProgressBar_->setUpdatesEnabled(false);
    runProgressBar_->setMaximum(total);
    runProgressBar_->setValue(done);
    runProgressBar_->setUpdatesEnabled(true);
    runProgressBar_->update();
  });
  connect(&runs_, &RunController::FileStarted, this, [this](const QString& name) {
    // The bar reads %v, %m and %p anywhere in its format and has no escape: a word joiner
    // after each % (it shows nothing) keeps a name such as "100%pure.nds" as it is.
    runFileName_ = QString(name).replace(QLatin1Char('%'), QStringLiteral("%\u2060"));
    runProgressBar_->setFormat(QStringLiteral("%v / %m  ") + runFileName_);
  });
  connect(&runs_, &RunController::UnpackProgressChanged, this, [this](qint64 bytes) {
    runProgressBar_->setFormat(QStringLiteral("%v / %m  ") + runFileName_ + QStringLiteral(" — ") +
                               QString::fromStdString(MegabyteText(bytes)) + QStringLiteral(" MB unpacked"));
  });
  connect(&runs_, &RunController::EntriesHandled, this, &TForm1::DeselectHandledEntries);
}

void TForm1::DeselectHandledEntries() {
  std::vector<std::pair<int, std::string>> rows;
  for (RunController::HandledEntry& entry : runs_.TakeHandledEntries()) {
    rows.emplace_back(entry.row, std::move(entry.name));
  }
  sourceFileList_->DeselectRows(rows);
}

// ---- the lower right area and the status log

void TForm1::ShowLogView() {
  outputPanel_->hide();
  logView_->show();
}

void TForm1::ShowOutputView() {
  logView_->hide();
  outputPanel_->show();
}

void TForm1::PublishLog() {
  if (statusLog_ == nullptr) {
    return;
  }
  // Between two rewrites of the log (a clear, the undo of one) lines are only appended: the
  // window takes the new ones rather than the whole log again at the end of every run.
  if (!logRewritten_ && statusLog_->PublishMoreLines(state_.StatusLog.LinesFrom(statusLog_->PublishedLines()))) {
    return;
  }
  statusLog_->PublishLog(state_.StatusLog.Lines());
  logRewritten_ = false;
}

void TForm1::ClearLog() {
  state_.StatusLog.ClearLog();
  logRewritten_ = true;
  logLinesShown_ = 0;
  runFirstLine_ = 0;
  logView_->clear();
}

void TForm1::LogLineAdded() {
  if (QThread::currentThread() == thread()) {
    ShowNewLogLines();
    return;
  }
  // Lines written by a run are shown in batches: one queued update covers every line
  // appended before it runs.
  if (!logUpdatePending_.exchange(true)) {
    emit LogLinesPending();
  }
}

void TForm1::ShowQueuedLogLines() {
  logUpdatePending_ = false;
  // A burst of lines (the window was busy while the run went on) is laid out a share per turn
  // of the loop, so painting and input get their turn in between.
  constexpr std::size_t kLinesPerTurn = 400;
  if (ShowNewLogLines(kLinesPerTurn) == kLinesPerTurn && !logUpdatePending_.exchange(true)) {
    emit LogLinesPending();
  }
}

std::size_t TForm1::ShowNewLogLines(std::size_t most) {
  const std::vector<std::string> lines = state_.StatusLog.LinesFrom(logLinesShown_, most);
  logLinesShown_ += lines.size();
  logView_->AppendLines(lines);
  emit LogViewUpdated();
  return lines.size();
}

void TForm1::LogViewDoubleClicked() {
  // Cleared without asking; Ctrl+Z brings the lines back.
  std::vector<std::string> cleared = state_.StatusLog.TakeLines();
  logRewritten_ = true;
  if (!cleared.empty()) {
    clearedLog_ = std::move(cleared);
  }
  logLinesShown_ = 0;
  runFirstLine_ = 0;
  logView_->clear();
}

void TForm1::UndoLogClear() {
  if (clearedLog_.empty()) {
    return;
  }
  const std::size_t restored = clearedLog_.size();
  state_.StatusLog.RestoreLines(std::exchange(clearedLog_, {}));
  logRewritten_ = true;
  if (runs_.Busy()) {
    runFirstLine_ += restored;
  }
  logLinesShown_ = 0;
  logView_->clear();
  ShowNewLogLines();
}

// ---- the file browser

void TForm1::SourceDriveChosen(const QString& drive) {
  sourceFolderTree_->SetDirectory(sourceDriveBox_->CurrentFolderOf(drive.toStdString()));
}

void TForm1::FileTypeFilterChanged() {
  if (!HandlersActive()) {
    return;
  }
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
  sourceFileList_->SetMask(mask);
}

void TForm1::SelectAllSourceFiles() {
  sourceFileList_->SelectAllEntries();
}

void TForm1::ShowStatusLogWindow() {
  PublishLog();
  if (statusLog_ != nullptr) {
    statusLog_->ShowLog();
  }
}

void TForm1::ShowExtrasWindow() {
  if (extras_ != nullptr) {
    extras_->ShowExtras();
  }
}

// ---- the output folder

void TForm1::OutputDriveChosen(const QString& drive) {
  outputFolderTree_->SetDirectory(outputDriveBox_->CurrentFolderOf(drive.toStdString()));
  if (!HandlersActive()) {
    return;
  }
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    freeSpaceLabel_->setText(QString::fromStdString(FreeSpaceTextOf(path)));
    outputFolderTree_->SetDirectory(path);
  }
  outputFolderTree_->Reread();
}

void TForm1::RefreshOutputPanel() {
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    freeSpaceLabel_->setText(QString::fromStdString(FreeSpaceTextOf(path)));
    outputFolderTree_->SetDirectory(path);
  }
  // Re-reading the tree raises OutputFolderChanged, which re-reads the output file list too.
  outputFolderTree_->Reread();
}

void TForm1::ShowOutputFolder(const std::string& folder) {
  if (outputListing_ != nullptr && outputListing_->folder == folder &&
      outputListing_->mask == outputFileList_->Mask()) {
    outputFileList_->ShowFolder(folder, outputListing_->list);
  } else {
    outputFileList_->SetDirectory(folder);
  }
  outputDriveBox_->FollowFolder(folder);
  ShowOutputPathLine();
}

void TForm1::ShowOutputPathLine() {
  const QString folder = QString::fromStdString(outputFolderTree_->Directory());
  const int room = std::max(40, outputFolderTree_->width() - outputFolderCaption_->sizeHint().width());
  outputFolderLabel_->setText(outputFolderLabel_->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
  outputFolderLabel_->setToolTip(folder);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::MouseMove) {
    UpdateFrameCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  if (watched == outputFolderTree_ && event->type() == QEvent::Resize) {
    ShowOutputPathLine();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- wallpapers

WallpaperWidget* TForm1::WallpaperAt(const QPoint& position) const {
  for (QWidget* widget = childAt(position); widget != nullptr; widget = widget->parentWidget()) {
    if (widget == trimmingPanel_ || widget == renamingPanel_) {
      return static_cast<WallpaperWidget*>(widget);
    }
  }
  return clientArea_;
}

void TForm1::DropPicture(const QPoint& position, const QString& file) {
  const auto extension = WallpaperExtension(file.toStdString());
  if (!extension) {
    return;
  }
  WallpaperWidget* area = WallpaperAt(position);
  const char* baseName = area == trimmingPanel_   ? kTrimmingWallpaper
                         : area == renamingPanel_ ? kRenamingWallpaper
                                                  : kWindowWallpaper;
  // A picture of that name in another letter case is replaced, never left beside the copy
  // (start-up would find either one).
  const std::string copy = ResolveIgnoringCase(JoinPath(state_.dataFolder, baseName + *extension));
  try {
    CopyDiskFile(file.toStdString(), copy);
    area->SetWallpaper(LoadPicture(copy));
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Only a picture can be dropped (it becomes a wallpaper); ROMs and other files show no-drop.
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.front().isLocalFile() && WallpaperExtension(urls.front().toLocalFile().toStdString())) {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) {
    return;
  }
  event->acceptProposedAction();
  DropPicture(event->position().toPoint(), QDir::toNativeSeparators(urls.front().toLocalFile()));
}

// ---- the window itself

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    WindowActivated();
  }
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) {
    titleBar_->update();
  }
  QWidget::changeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  LayOutPanes();
  QWidget::resizeEvent(event);
}

void TForm1::paintEvent(QPaintEvent* /*event*/) {
  // The frame around the client area, in the colour of the title bar.
  QPainter painter(this);
  const QColor frame = isActiveWindow() ? pictures::kActiveTitle : QColor(110, 110, 110);
  painter.fillRect(rect(), frame);
  painter.setPen(frame.lighter(160));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = FrameEdgesAt(size(), event->position().toPoint(), kFrameBorder);
  if (event->button() == Qt::LeftButton && edges && !isMaximized() && windowHandle() != nullptr) {
    windowHandle()->startSystemResize(edges);
  }
  QWidget::mousePressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  // The window handle sees every move of the pointer, also over the child controls, which is
  // where the arrow must give way again.
  if (!frameWatched_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    frameWatched_ = true;
  }
  QWidget::showEvent(event);
}

void TForm1::leaveEvent(QEvent* event) {
  unsetCursor();
  frameCursorShown_ = false;
  QWidget::leaveEvent(event);
}

void TForm1::UpdateFrameCursor(QPoint position) {
  const Qt::Edges edges = isMaximized() ? Qt::Edges() : FrameEdgesAt(size(), position, kFrameBorder);
  if (edges) {
    setCursor(CursorForEdges(edges));
    frameCursorShown_ = true;
  } else if (frameCursorShown_) {
    unsetCursor();
    frameCursorShown_ = false;
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A run that is under way stops after its current entry; the window goes once it has, and
  // answers meanwhile.
  if (runs_.Busy()) {
    closeWhenRunEnds_ = true;
    CancelRun();
    ShowRunStatus(QStringLiteral("Finishing the current file…"));
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::ShowError(const QString& text) {
  ShowErrorMessage(environment_, this, text);
}

}  // namespace kelvra::gui
