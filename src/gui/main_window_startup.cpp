// Start-up and shutdown of the main window, and the events that keep the options and the
// two folder browsers in step with the settings file.

#include <algorithm>
#include <exception>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "gui/directory_list_box.h"
#include "gui/main_window.h"
#include "gui/wallpaper_files.h"
#include "identify/identify_rom.h"
#include "state/free_space_text.h"
#include "state/settings_keys.h"
#include "state/startup.h"
#include "util/fs_rules.h"

namespace kelvra::gui {

namespace keys = ::kelvra::settings;

namespace {

// How much of the window must lie on a screen for the user to reach its title bar.
constexpr int kMinimumVisible = 40;

}  // namespace

void MainWindow::StartUp() {
  // An error in a step is shown and ends the sequence there; the window runs on with what
  // was set up so far.
  // The renaming commands stay disabled until a database is loaded, also when a step fails first.
  EnableCommands();
  try {
    ShowLogView();
    ProgramStartup startup(state_, {.logSteps = true, .scratchFolderRequired = false});
    startup.SetProgramFolder(environment_.programFolder);
    settings_ = startup.OpenSettings();
    options_ = std::make_unique<OptionsModel>(*settings_);
    LoadDatChoice();
    BindOptionControls();

    // The source browser starts where the user left it; nothing is saved while starting.
    // An installed copy starts in the user's home rather than the programs' folder.
    source_->SetFolder(
        StartSourceFolder(*settings_, state_.installedCopy ? QDir::homePath().toStdString() : state_.ProgramFolder));
    const std::string source = source_->Folder();
    options_->Load(source);

    const OutputFolderChoice output = options_->StartOutputFolder(source, state_.StatusLog);
    output_->ShowFreeSpace(output.opened ? QString::fromStdString(FreeSpaceTextOf(output.folder))
                                         : QStringLiteral("Error (DM)"));
    const std::string outputBefore = output_->Folder();
    output_->SetFolder(output.folder);
    if (!output.opened && output_->Folder() == outputBefore) {
      // The tree already stood at the fallback folder, so it raised nothing; the stored path
      // that is gone must still give way to it.
      OutputFolderChanged();
    }

    state_.StatusLog.AppendLogLine("Kelvra 2.0 started");
    state_.StatusLog.AppendLogLine("Starting path = " + source_->Folder());

    startup.MakeScratchFolder();
    state_.UntrimmedTotal = 0;
    state_.TrimmedTotal = 0;

    startup.LoadReleaseDatabase();
    EnableCommands();
    startup.RecoverUnfinishedChanges();
    startup.EmptyScratchFolder();

    const std::pair<const char*, WallpaperWidget*> areas[] = {
        {kWindowWallpaper, clientArea_}, {kRenamingWallpaper, renaming_}, {kTrimmingWallpaper, trimming_}};
    for (const auto& [baseName, area] : areas) {
      for (const std::string& file : WallpaperFiles(state_.dataFolder, baseName)) {
        area->SetWallpaper(LoadPicture(file));
      }
    }

    ApplyWindowPlacement();
    state_.StatusLog.AppendLogLine("Kelvra 2.0 initialized and ready");
    ShowOutputView();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

void MainWindow::BindOptionControls() {
  bindings_ = std::make_unique<OptionBindings>(*options_, [this](const QString& text) { ShowError(text); });
  output_->BindOptions(*bindings_);
  trimming_->BindOptions(*bindings_);
  renaming_->BindOptions(*bindings_);
}

void MainWindow::ApplyWindowPlacement() {
  const IniFile& ini = *settings_;
  const int top = ini.ReadInteger(keys::kWindow, keys::kTop, keys::kDefaultTop);
  const int left = ini.ReadInteger(keys::kWindow, keys::kLeft, keys::kDefaultLeft);
  const int height = ini.ReadInteger(keys::kWindow, keys::kHeight, keys::kDefaultHeight);
  const int width = ini.ReadInteger(keys::kWindow, keys::kWidth, keys::kDefaultWidth);
  // The window has no system frame, so its geometry is its outer bounds; the minimum size
  // raises a smaller stored size.
  move(left, top);
  resize(width, height);
  // A place stored on a screen that is no longer there (a monitor unplugged) would leave the
  // window out of reach: it goes to the top-left corner of the primary screen instead.
  const QRect placed = frameGeometry();
  const QList<QScreen*> screens = QGuiApplication::screens();
  const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
    const QRect common = screen->availableGeometry().intersected(placed);
    return common.width() >= kMinimumVisible && common.height() >= kMinimumVisible;
  });
  if (!reachable && QGuiApplication::primaryScreen() != nullptr) {
    move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
  }
  if (ini.ReadBool(keys::kWindow, keys::kMax, false)) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

void MainWindow::ShutDown() {
  if (settings_ == nullptr || options_ == nullptr) {
    return;
  }
  try {
    if (!isMinimized()) {
      // A maximized window keeps the placement it had before, for when it is restored.
      if (!isMaximized()) {
        const QRect bounds = frameGeometry();
        settings_->WriteInteger(keys::kWindow, keys::kTop, bounds.top());
        settings_->WriteInteger(keys::kWindow, keys::kLeft, bounds.left());
        settings_->WriteInteger(keys::kWindow, keys::kHeight, bounds.height());
        settings_->WriteInteger(keys::kWindow, keys::kWidth, bounds.width());
      }
      settings_->WriteBool(keys::kWindow, keys::kMax, isMaximized());
    }
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
  options_->SetHandlersActive(false);
}

void MainWindow::WindowActivated() {
  if (options_ != nullptr) {
    options_->SetHandlersActive(true);
  }
}

void MainWindow::SourceFolderChanged() {
  const std::string& folder = source_->Folder();
  if (options_ != nullptr) {
    try {
      options_->SourceFolderChanged(folder);
    } catch (const std::exception& e) {
      ShowError(QString::fromStdString(e.what()));
    }
  }
}

void MainWindow::OutputFolderChanged() {
  const std::string& folder = output_->Folder();
  ShowOutputFolder(folder);
  if (options_ == nullptr) {
    return;
  }
  if (!outputStandIn_.empty() && folder == outputStandIn_) {
    options_->OutputFolderStandsIn(folder);
    return;
  }
  outputStandIn_.clear();
  try {
    options_->OutputFolderChanged(folder);
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

void MainWindow::OutputFolderGone(const QString& folder) {
  const std::string fallback = NearestExistingFolder(source_->Folder());
  state_.StatusLog.AppendLogLine("Error : Couldn't open output folder " + folder.toStdString() + ", using " + fallback);
  outputStandIn_ = fallback;
  output_->ShowFreeSpace(FolderCanBeOpened(fallback) ? QString::fromStdString(FreeSpaceTextOf(fallback))
                                                     : QStringLiteral("Error (DM)"));
  output_->SetFolder(fallback);
}

void MainWindow::RunIdentify() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  // What identify found stays in the log, and in the run's status line below the file list.
  StartRun([this](RunHost& host) { IdentifyRom(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowError(*error);
             }
             ShowLowerAreaAfterRun();
           });
}

}  // namespace kelvra::gui
