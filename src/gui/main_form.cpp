#include "gui/main_form.h"

#include <exception>

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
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
  ConnectEvents();
  state_.StatusLog.SetListener([this](const std::string& /*line*/) { LogLineAdded(); });
  FormCreate();
}

TForm1::~TForm1() {
  runs_.Cancel();
  runs_.Wait();
  FormDestroy();
  state_.StatusLog.SetListener(nullptr);
}

void TForm1::SetSideWindows(TForm2* extras, TStatusLogForm* statusLog) {
  extras_ = extras;
  statusLog_ = statusLog;
}

void TForm1::ConnectEvents() {
  connect(DriveComboBox1, &DriveComboBox::DriveChosen, this, &TForm1::DriveComboBox1Change);
  connect(DirectoryListBox1, &DirectoryListBox::Changed, this, &TForm1::DirectoryListBox1Change);
  for (QCheckBox* filter : {CheckBox11, CheckBox12, CheckBox13, CheckBox14}) {
    connect(filter, &QCheckBox::toggled, this, &TForm1::FileTypeCheckBoxClick);
  }
  connect(SpeedButton1, &QAbstractButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton3, &QAbstractButton::clicked, this, &TForm1::SpeedButton3Click);
  connect(SpeedButton2, &QAbstractButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(JvTransparentButton1, &QAbstractButton::clicked, this, &TForm1::JvTransparentButton1Click);
  connect(JvTransparentButton2, &QAbstractButton::clicked, this, &TForm1::JvTransparentButton2Click);
  connect(JvTransparentButton3, &QAbstractButton::clicked, this, &TForm1::JvTransparentButton3Click);
  connect(JvTransparentButton4, &QAbstractButton::clicked, this, &TForm1::JvTransparentButton4Click);
  connect(JvTransparentButton5, &QAbstractButton::clicked, this, &TForm1::JvTransparentButton5Click);
  connect(DriveComboBox2, &DriveComboBox::DriveChosen, this, &TForm1::DriveComboBox2Change);
  connect(DirectoryListBox2, &DirectoryListBox::Changed, this, &TForm1::OutputFolderChanged);
  connect(Memo1, &LogView::DoubleClicked, this, &TForm1::Memo1DblClick);
  connect(this, &TForm1::LogLinesPending, this, &TForm1::ShowNewLogLines, Qt::QueuedConnection);
  DirectoryListBox2->installEventFilter(this);
  connect(CancelButton, &QAbstractButton::clicked, this, [this] {
    runs_.Cancel();
    CancelButton->setEnabled(false);
  });
  connect(&runs_, &RunController::Started, this, &TForm1::RunStarted);
  connect(&runs_, &RunController::Ended, this, &TForm1::RunEnded);
  connect(&runs_, &RunController::ProgressChanged, this, [this](int done, int total) {
    ProgressBar1->setMaximum(total);
    ProgressBar1->setValue(done);
  });
  connect(&runs_, &RunController::EntryHandled, this,
          [this](const QString& name) { FileListBox1->Deselect(name.toStdString()); });
}

// ---- the lower right area and the status log

void TForm1::ShowLogView() {
  OutputPanel->hide();
  Memo1->show();
}

void TForm1::ShowOutputView() {
  Memo1->hide();
  OutputPanel->show();
}

void TForm1::PublishLog() {
  if (statusLog_ != nullptr) {
    statusLog_->PublishLog(state_.StatusLog.Lines());
  }
}

void TForm1::ClearLog() {
  state_.StatusLog.ClearLog();
  logLinesShown_ = 0;
  Memo1->clear();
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

void TForm1::ShowNewLogLines() {
  logUpdatePending_ = false;
  const std::vector<std::string> lines = state_.StatusLog.LinesFrom(logLinesShown_);
  logLinesShown_ += lines.size();
  Memo1->AppendLines(lines);
  emit LogViewUpdated();
}

void TForm1::Memo1DblClick() {
  ClearLog();
}

// ---- the file browser

void TForm1::DriveComboBox1Change(const QString& drive) {
  DirectoryListBox1->SetDirectory(DriveComboBox1->CurrentFolderOf(drive.toStdString()));
}

void TForm1::FileTypeCheckBoxClick() {
  if (!HandlersActive()) {
    return;
  }
  std::string mask;
  if (CheckBox11->isChecked()) {
    mask += "*.nds";
  }
  if (CheckBox12->isChecked()) {
    mask += ";*.zip";
  }
  if (CheckBox13->isChecked()) {
    mask += ";*.rar";
  }
  if (CheckBox14->isChecked()) {
    mask += ";*.7z";
  }
  FileListBox1->SetMask(mask);
}

void TForm1::SpeedButton1Click() {
  FileListBox1->SelectAllEntries();
}

void TForm1::SpeedButton3Click() {
  PublishLog();
  if (statusLog_ != nullptr) {
    statusLog_->ShowLog();
  }
}

void TForm1::JvTransparentButton4Click() {
  if (extras_ != nullptr) {
    extras_->ShowExtras();
  }
}

// ---- the output folder

void TForm1::DriveComboBox2Change(const QString& drive) {
  DirectoryListBox2->SetDirectory(DriveComboBox2->CurrentFolderOf(drive.toStdString()));
  if (!HandlersActive()) {
    return;
  }
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    Label9->setText(QString::fromStdString(FreeSpaceTextOf(path)));
    DirectoryListBox2->SetDirectory(path);
  }
  FileListBox2->Reread();
  DirectoryListBox2->Reread();
}

void TForm1::RefreshOutputPanel() {
  const std::string path = CurrentOptions().CustomOutputPath;
  if (FolderCanBeOpened(path)) {
    Label9->setText(QString::fromStdString(FreeSpaceTextOf(path)));
    DirectoryListBox2->SetDirectory(path);
  }
  FileListBox2->Reread();
  DirectoryListBox2->Reread();
}

void TForm1::ShowOutputFolder(const std::string& folder) {
  FileListBox2->SetDirectory(folder);
  DriveComboBox2->FollowFolder(folder);
  ShowOutputPathLine();
}

void TForm1::ShowOutputPathLine() {
  const QString folder = QString::fromStdString(DirectoryListBox2->Directory());
  const int room = std::max(40, DirectoryListBox2->width() - Label6->sizeHint().width());
  Label7->setText(Label7->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
  Label7->setToolTip(folder);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DirectoryListBox2 && event->type() == QEvent::Resize) {
    ShowOutputPathLine();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- wallpapers

WallpaperWidget* TForm1::WallpaperAt(const QPoint& position) const {
  for (QWidget* widget = childAt(position); widget != nullptr; widget = widget->parentWidget()) {
    if (widget == TrimmingPanel || widget == RenamingPanel) {
      return static_cast<WallpaperWidget*>(widget);
    }
  }
  return ClientArea;
}

void TForm1::DropPicture(const QPoint& position, const QString& file) {
  const auto extension = WallpaperExtension(file.toStdString());
  if (!extension) {
    return;
  }
  WallpaperWidget* area = WallpaperAt(position);
  const char* baseName = area == TrimmingPanel   ? kTrimmingWallpaper
                         : area == RenamingPanel ? kRenamingWallpaper
                                                 : kWindowWallpaper;
  const std::string copy = JoinPath(state_.ProgramFolder, baseName + *extension);
  try {
    CopyDiskFile(file.toStdString(), copy);
    area->SetWallpaper(LoadPicture(copy));
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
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
    FormActivate();
  }
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) {
    TitleBar->update();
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

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges edges = isMaximized() ? Qt::Edges() : FrameEdgesAt(size(), event->position().toPoint(), kFrameBorder);
  setCursor(CursorForEdges(edges));
  QWidget::mouseMoveEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A run that is under way stops after its current entry; the window goes once it has.
  runs_.Cancel();
  runs_.Wait();
  event->accept();
}

void TForm1::ShowError(const QString& text) {
  ShowErrorMessage(environment_, this, text);
}

}  // namespace kelvra::gui
