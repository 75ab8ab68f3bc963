/*
 * Ties the main window's panes to the runs, the status log and the output folder. The panes only
 * raise signals, and ConnectEvents routes each to a method here, while the run controller reports
 * start, progress and end back the same way. Log lines can be written on a run's thread, so they
 * reach the log view through a queued signal, in batches; logLinesShown_ counts how far the view
 * has got. Clearing the log or undoing a clear has to reset that count and mark the log as
 * rewritten for the separate log window. The remainder handles the frameless window itself:
 * layout, frame, resizing, dropped wallpapers and closing during a run.
 */
#include "gui/main_window.h"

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
#include <QVBoxLayout>
#include <QWindow>

#include "gui/builtin_pictures.h"
#include "gui/extras_window.h"
#include "gui/status_log_window.h"
#include "gui/wallpaper_files.h"
#include "state/free_space_text.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra::gui {

// Panes, connections and log listener have to be in place before StartUp, which moves the browsers
// and writes log lines that those have to pick up. The options callback given to runs_ is only
// stored here; it needs the options once they exist.
MainWindow::MainWindow(const WindowEnvironment& environment, QWidget* parent)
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
  CreatePanes();
  ConnectEvents();
  // Called on whichever thread appends a line, so it must not touch widgets directly; LogLineAdded
  // makes that distinction.
  state_.StatusLog.SetListener([this](const std::string& /*line*/) { LogLineAdded(); });
  StartUp();
  // The keyboard starts where the work starts: in the list of files to pick.
  source_->FocusFiles();
}

// The run is cancelled and waited for first, because it works on state_ and calls back into this
// window. The listener goes last, so lines logged during ShutDown still find the view.
MainWindow::~MainWindow() {
  runs_.Cancel();
  runs_.Wait();
  ShutDown();
  state_.StatusLog.SetListener(nullptr);
}

// Either window may be null; the methods that use them check for it. Call this once for a given
// log window, since each call adds another connection for its undo request.
void MainWindow::SetSideWindows(ExtrasWindow* extras, StatusLogWindow* statusLog) {
  extras_ = extras;
  statusLog_ = statusLog;
  if (statusLog_ != nullptr) {
    connect(statusLog_, &StatusLogWindow::UndoRequested, this, &MainWindow::RunUndoLastRename);
  }
}

// The left column has a layout, in which the source pane takes all spare height. The right column
// has none: LayOutPanes places its three panes by hand, and so has to run after they are created.
void MainWindow::CreatePanes() {
  titleBar_ = new TitleBar(this);
  clientArea_ = new WallpaperWidget(this);
  clientArea_->setObjectName(QStringLiteral("ClientArea"));
  leftColumn_ = new QWidget(clientArea_);
  leftColumn_->setObjectName(QStringLiteral("FileBrowserPane"));
  auto* column = new QVBoxLayout(leftColumn_);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);
  source_ = new SourcePane(leftColumn_);
  column->addWidget(source_, 1);
  commands_ = new CommandPane(leftColumn_);
  column->addWidget(commands_);
  rightColumn_ = new QWidget(clientArea_);
  rightColumn_->setObjectName(QStringLiteral("RightPane"));
  trimming_ = new TrimmingPanel(kRightPaneWidth, rightColumn_);
  renaming_ = new RenamingPanel(kRightPaneWidth, rightColumn_);
  output_ = new OutputPane(rightColumn_);
  LayOutPanes();

  // Both folder browsers stand at the process's current folder until start-up moves them;
  // moving a browser to the folder it already shows raises nothing.
  const std::string current = CurrentFolder().Path();
  source_->StartAt(current);
  output_->StartAt(current);
}

// Runs at the end of CreatePanes and again on each resize, working only from the current size. The
// two panels keep their fixed heights, and the output pane gets what remains below them.
void MainWindow::LayOutPanes() {
  // A resize can come before CreatePanes has made the title bar; there is nothing to place then.
  if (titleBar_ == nullptr) {
    return;
  }
  constexpr int kPanelGap = 4;
  titleBar_->setGeometry(kFrameBorder, kFrameBorder, width() - 2 * kFrameBorder, TitleBar::kHeight);
  const int top = kFrameBorder + TitleBar::kHeight;
  clientArea_->setGeometry(kFrameBorder, top, width() - 2 * kFrameBorder, height() - top - kFrameBorder);
  const int clientWidth = clientArea_->width();
  const int clientHeight = clientArea_->height();
  // The widths and heights that depend on the window are held at 0 or more, as a small window
  // would make the differences negative.
  leftColumn_->setGeometry(0, 0, std::max(0, clientWidth - kRightPaneWidth), clientHeight);
  rightColumn_->setGeometry(clientWidth - kRightPaneWidth, 0, kRightPaneWidth, clientHeight);
  trimming_->setGeometry(0, 0, kRightPaneWidth, TrimmingPanel::kHeight);
  renaming_->setGeometry(0, TrimmingPanel::kHeight + kPanelGap, kRightPaneWidth, RenamingPanel::kHeight);
  const int lowerTop = TrimmingPanel::kHeight + RenamingPanel::kHeight + 2 * kPanelGap;
  output_->setGeometry(0, lowerTop, kRightPaneWidth, std::max(0, clientHeight - lowerTop));
}

void MainWindow::ConnectEvents() {
  connect(source_, &SourcePane::FolderChanged, this, &MainWindow::SourceFolderChanged);
  connect(source_, &SourcePane::FiltersChanged, this, &MainWindow::FileTypeFilterChanged);
  connect(source_, &SourcePane::UntrimRequested, this, &MainWindow::RunUntrim);
  connect(source_, &SourcePane::ConvertSaveRequested, this, &MainWindow::RunSaveConvert);
  connect(source_, &SourcePane::ChooseDatRequested, this, &MainWindow::PickDatFile);
  connect(source_, &SourcePane::NoDatRequested, this, &MainWindow::ChooseNoDat);
  connect(commands_, &CommandPane::SelectAllRequested, this, &MainWindow::SelectAllSourceFiles);
  connect(commands_, &CommandPane::StatusLogRequested, this, &MainWindow::ShowStatusLogWindow);
  connect(commands_, &CommandPane::TrimRequested, this, &MainWindow::RunTrim);
  connect(commands_, &CommandPane::FullRenameRequested, this, &MainWindow::RunFullRename);
  connect(commands_, &CommandPane::TrimAndQuickRenameRequested, this, &MainWindow::RunTrimAndQuickRename);
  connect(commands_, &CommandPane::ExtrasRequested, this, &MainWindow::ShowExtrasWindow);
  connect(commands_, &CommandPane::IdentifyRequested, this, &MainWindow::RunIdentify);
  connect(commands_, &CommandPane::CancelRequested, this, &MainWindow::CancelRun);
  connect(renaming_, &RenamingPanel::UpdateDatabaseRequested, this, &MainWindow::RunDatabaseUpdate);
  connect(output_, &OutputPane::DriveChosen, this, &MainWindow::OutputDriveChosen);
  connect(output_, &OutputPane::FolderChanged, this, &MainWindow::OutputFolderChanged);
  connect(output_, &OutputPane::FolderGone, this, &MainWindow::OutputFolderGone);
  connect(output_, &OutputPane::LogDoubleClicked, this, &MainWindow::LogViewDoubleClicked);
  connect(output_, &OutputPane::LogUndoRequested, this, &MainWindow::UndoLogClear);
  // Queued even when sent from the window's own thread. The slot then always runs from the event
  // loop, and ShowQueuedLogLines can ask for its next turn without calling itself recursively.
  connect(this, &MainWindow::LogLinesPending, this, &MainWindow::ShowQueuedLogLines, Qt::QueuedConnection);
  ConnectRunEvents();
}

// The connections use Qt's default type: a signal emitted on a run's thread is queued to the
// window's thread, where the receiving widgets live.
void MainWindow::ConnectRunEvents() {
  connect(&runs_, &RunController::Started, this, &MainWindow::RunStarted);
  connect(&runs_, &RunController::Ended, this, &MainWindow::RunEnded);
  connect(&runs_, &RunController::ProgressChanged, commands_, &CommandPane::ShowProgress);
  connect(&runs_, &RunController::FileStarted, commands_, &CommandPane::ShowFileStarted);
  connect(&runs_, &RunController::UnpackProgressChanged, commands_, &CommandPane::ShowUnpacked);
  connect(&runs_, &RunController::EntriesHandled, this, &MainWindow::DeselectHandledEntries);
}

// Fetches the handled entries from the controller when the slot runs and passes them on in one
// call. Each row number travels with its file name, which is moved out of the entry, so the entry
// is of no use afterwards.
void MainWindow::DeselectHandledEntries() {
  std::vector<std::pair<int, std::string>> rows;
  for (RunController::HandledEntry& entry : runs_.TakeHandledEntries()) {
    rows.emplace_back(entry.row, std::move(entry.name));
  }
  source_->DeselectRows(rows);
}

// ---- the lower right area and the status log

void MainWindow::ShowLogView() {
  output_->ShowLogView();
}

void MainWindow::ShowOutputView() {
  output_->ShowOutputView();
}

// Brings the separate log window up to date, by the new lines alone if possible. With 120 lines
// published and 150 in the log, it passes on the last 30.
void MainWindow::PublishLog() {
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

// Drops the lines for good, where a double click on the view keeps them for undo. Both counters
// are positions in the log and must go back to 0 with it.
void MainWindow::ClearLog() {
  state_.StatusLog.ClearLog();
  logRewritten_ = true;
  logLinesShown_ = 0;
  runFirstLine_ = 0;
  output_->ClearLogView();
}

void MainWindow::LogLineAdded() {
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

void MainWindow::ShowQueuedLogLines() {
  // Lowered before the lines are read. A line added during the reading then queues a new update;
  // lowering the flag afterwards could leave that line unshown until the next one arrives.
  logUpdatePending_ = false;
  // A burst of lines (the window was busy while the run went on) is laid out a share per turn
  // of the loop, so painting and input get their turn in between.
  constexpr std::size_t kLinesPerTurn = 400;
  // A full share means more lines may be waiting: 1000 lines take turns of 400, 400 and 200, and
  // the short one ends the chain. The exchange avoids a second signal when the run has queued one
  // meanwhile.
  if (ShowNewLogLines(kLinesPerTurn) == kLinesPerTurn && !logUpdatePending_.exchange(true)) {
    emit LogLinesPending();
  }
}

// Appends at most the given number of lines after the last one shown and returns how many there
// were. Call it only on the window's thread, as it writes to the view.
std::size_t MainWindow::ShowNewLogLines(std::size_t most) {
  const std::vector<std::string> lines = state_.StatusLog.LinesFrom(logLinesShown_, most);
  logLinesShown_ += lines.size();
  output_->AppendLogLines(lines);
  emit LogViewUpdated();
  return lines.size();
}

void MainWindow::LogViewDoubleClicked() {
  // Cleared without asking; Ctrl+Z brings the lines back.
  std::vector<std::string> cleared = state_.StatusLog.TakeLines();
  logRewritten_ = true;
  // A double click on a log that is already empty leaves the lines kept from the clear before, so
  // they can still be brought back.
  if (!cleared.empty()) {
    clearedLog_ = std::move(cleared);
  }
  logLinesShown_ = 0;
  runFirstLine_ = 0;
  output_->ClearLogView();
}

void MainWindow::UndoLogClear() {
  if (clearedLog_.empty()) {
    return;
  }
  // Counted first, because the exchange in the next line empties clearedLog_. That emptying also
  // makes a second undo do nothing.
  const std::size_t restored = clearedLog_.size();
  state_.StatusLog.RestoreLines(std::exchange(clearedLog_, {}));
  logRewritten_ = true;
  if (runs_.Busy()) {
    // The start of the current run moves by the number of lines put back: with 120 restored, a run
    // that began at 0 now begins at 120.
    runFirstLine_ += restored;
  }
  // The view is rebuilt from the first line, since the restored lines belong in front of those it
  // shows now.
  logLinesShown_ = 0;
  output_->ClearLogView();
  ShowNewLogLines();
}

// ---- the source browser

void MainWindow::FileTypeFilterChanged() {
  if (HandlersActive()) {
    source_->ApplyFilters();
  }
}

void MainWindow::SelectAllSourceFiles() {
  source_->SelectAllFiles();
}

void MainWindow::ShowStatusLogWindow() {
  // Published before the window is shown, so that it opens with the current lines.
  PublishLog();
  if (statusLog_ != nullptr) {
    statusLog_->ShowLog();
  }
}

void MainWindow::ShowExtrasWindow() {
  if (extras_ != nullptr) {
    extras_->ShowExtras();
  }
}

// ---- the output folder

void MainWindow::OutputDriveChosen() {
  if (!HandlersActive()) {
    return;
  }
  // The folder comes from the options, not from the signal. If it can't be opened, the free space
  // and the folder shown stay as they are, but the tree is still read again.
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    ShowFreeSpace(path);
    output_->SetFolder(path);
  }
  output_->RereadFolder();
}

// Does the same work as OutputDriveChosen, but without asking whether the handlers are active.
void MainWindow::RefreshOutputPanel() {
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    ShowFreeSpace(path);
    output_->SetFolder(path);
  }
  // Re-reading the tree raises OutputFolderChanged, which re-reads the output file list too.
  output_->RereadFolder();
}

void MainWindow::ShowFreeSpace(const std::string& folder) {
  output_->ShowFreeSpace(QString::fromStdString(FreeSpaceTextOf(folder)));
}

void MainWindow::ShowOutputFolder(const std::string& folder) {
  // A listing made in advance is used only if both its folder and its mask match what is shown
  // now; otherwise the pane gets a null pointer. The folders are compared as plain text.
  const bool listed =
      outputListing_ != nullptr && outputListing_->folder == folder && outputListing_->mask == output_->FilesMask();
  output_->ShowFolderFiles(folder, listed ? &outputListing_->list : nullptr);
}

// Watches the window handle only to follow the pointer. The event is passed on unchanged, so the
// controls still get their mouse moves.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::MouseMove) {
    UpdateFrameCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

// ---- wallpapers

WallpaperWidget* MainWindow::WallpaperAt(const QPoint& position) const {
  // Starts at the innermost widget under the point and climbs through its parents, so a drop on a
  // check box counts for the panel around it. Any other place, the frame included, means the
  // wallpaper of the client area.
  for (QWidget* widget = childAt(position); widget != nullptr; widget = widget->parentWidget()) {
    if (widget == trimming_ || widget == renaming_) {
      return static_cast<WallpaperWidget*>(widget);
    }
  }
  return clientArea_;
}

// Copies the picture into the data folder under the name of the area it was dropped on, then shows
// the copy. A file with an extension that is not a wallpaper's is ignored without a message.
void MainWindow::DropPicture(const QPoint& position, const QString& file) {
  const auto extension = WallpaperExtension(file.toStdString());
  if (!extension) {
    return;
  }
  WallpaperWidget* area = WallpaperAt(position);
  const char* baseName = area == trimming_   ? kTrimmingWallpaper
                         : area == renaming_ ? kRenamingWallpaper
                                             : kWindowWallpaper;
  // A picture of that name in another letter case is replaced, never left beside the copy
  // (start-up would find either one).
  const std::string copy = ResolveIgnoringCase(JoinPath(state_.dataFolder, baseName + *extension));
  try {
    // The copy comes first and the picture is loaded from it, so a failed copy leaves the present
    // wallpaper on screen and only shows the error.
    CopyDiskFile(file.toStdString(), copy);
    area->SetWallpaper(LoadPicture(copy));
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only a picture can be dropped (it becomes a wallpaper); ROMs and other files show no-drop.
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first file of a drag counts, here and in dropEvent.
  if (!urls.isEmpty() && urls.front().isLocalFile() && WallpaperExtension(urls.front().toLocalFile().toStdString())) {
    event->acceptProposedAction();
  }
}

// Checks again that the first item is a local file; the extension is left to DropPicture. The
// position is in window coordinates, as WallpaperAt expects.
void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) {
    return;
  }
  event->acceptProposedAction();
  DropPicture(event->position().toPoint(), QDir::toNativeSeparators(urls.front().toLocalFile()));
}

// ---- the window itself

void MainWindow::changeEvent(QEvent* event) {
  // Qt sends ActivationChange for losing the focus as well as for gaining it, hence the second
  // test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    WindowActivated();
  }
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) {
    titleBar_->update();
  }
  QWidget::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  LayOutPanes();
  QWidget::resizeEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
  // The frame around the client area, in the colour of the title bar.
  QPainter painter(this);
  // The frame turns grey while another window is active.
  const QColor frame = isActiveWindow() ? pictures::kActiveTitle : QColor(110, 110, 110);
  painter.fillRect(rect(), frame);
  painter.setPen(frame.lighter(160));
  // A one-pixel pen draws the right and bottom lines just outside the given rectangle; taking one
  // off each keeps them within the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = FrameEdgesAt(size(), event->position().toPoint(), kFrameBorder);
  // There is no system frame to drag, so the press is handed to the window system, which carries
  // out the resize. A maximized window can't be resized, and the handle is null until the native
  // window exists.
  if (event->button() == Qt::LeftButton && edges && !isMaximized() && windowHandle() != nullptr) {
    windowHandle()->startSystemResize(edges);
  }
  QWidget::mousePressEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  // The window handle sees every move of the pointer, also over the child controls, which is
  // where the arrow must give way again.
  if (!frameWatched_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    frameWatched_ = true;
  }
  QWidget::showEvent(event);
}

// Keeps the flag in step with the cursor, so the next entry starts from a plain arrow.
void MainWindow::leaveEvent(QEvent* event) {
  unsetCursor();
  frameCursorShown_ = false;
  QWidget::leaveEvent(event);
}

// Child widgets without a cursor of their own inherit the window's, so the resize arrow has to be
// removed as soon as the pointer leaves the frame. The flag limits that to the one move that
// crosses the border.
void MainWindow::UpdateFrameCursor(QPoint position) {
  const Qt::Edges edges = isMaximized() ? Qt::Edges() : FrameEdgesAt(size(), position, kFrameBorder);
  if (edges) {
    setCursor(CursorForEdges(edges));
    frameCursorShown_ = true;
  } else if (frameCursorShown_) {
    unsetCursor();
    frameCursorShown_ = false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run that is under way stops after its current entry; the window goes once it has, and
  // answers meanwhile.
  if (runs_.Busy()) {
    // Remembers the request beyond this event, which is refused below because the run still needs
    // the window and its state.
    closeWhenRunEnds_ = true;
    CancelRun();
    commands_->ShowStatus(QStringLiteral("Finishing the current file…"));
    event->ignore();
    return;
  }
  event->accept();
}

// Errors caught in this window's methods are shown through this one place, with the environment
// passed along to the message function.
void MainWindow::ShowError(const QString& text) {
  ShowErrorMessage(environment_, this, text);
}

}  // namespace kelvra::gui
