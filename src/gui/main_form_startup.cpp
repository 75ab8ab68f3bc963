// Start-up and shutdown of the main window, and the events that keep the options and the
// two folder browsers in step with the settings file.

#include <exception>

#include "gui/main_form.h"
#include "gui/wallpaper_files.h"
#include "identify/identify_rom.h"
#include "state/free_space_text.h"
#include "state/release_database_startup.h"
#include "state/settings_keys.h"
#include "util/disk_files.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/scratch_lock.h"

namespace kelvra::gui {

namespace keys = ::kelvra::settings;

void TForm1::StartUp() {
  // An error in a step is shown and ends the sequence there; the window runs on with what
  // was set up so far.
  try {
    ShowLogView();
    state_.SetProgramFolder(environment_.programFolder.empty() ? ExecutableFolder() : environment_.programFolder);
    settings_ = std::make_unique<IniFile>(state_.SettingsFilePath());
    options_ = std::make_unique<OptionsModel>(*settings_);
    BindOptionControls();

    // The source browser starts where the user left it; nothing is saved while starting.
    sourceFolderTree_->SetDirectory(StartSourceFolder(*settings_, state_.ProgramFolder));
    const std::string source = sourceFolderTree_->Directory();
    options_->Load(source);

    const OutputFolderChoice output = options_->StartOutputFolder(source, state_.StatusLog);
    freeSpaceLabel_->setText(output.opened ? QString::fromStdString(FreeSpaceTextOf(output.folder))
                                           : QStringLiteral("Error (DM)"));
    outputFolderTree_->SetDirectory(output.folder);

    state_.StatusLog.AppendLogLine("Kelvra 2.0 started");
    state_.StatusLog.AppendLogLine("Starting path = " + sourceFolderTree_->Directory());

    if (!FolderCanBeOpened(state_.TempFolder)) {
      try {
        CreateFolders(state_.TempFolder);
      } catch (const IoError&) {
        // Reported by nothing but the line below; the runs meet the missing folder later.
      }
      state_.StatusLog.AppendLogLine("Created temp folder");
    }
    state_.UntrimmedTotal = 0;
    state_.TrimmedTotal = 0;

    StartUpReleaseDatabase(state_);
    EnableCommands();
    EmptyScratchFolder();

    const std::pair<const char*, WallpaperWidget*> areas[] = {
        {kWindowWallpaper, clientArea_}, {kRenamingWallpaper, renamingPanel_}, {kTrimmingWallpaper, trimmingPanel_}};
    for (const auto& [baseName, area] : areas) {
      for (const std::string& file : WallpaperFiles(state_.ProgramFolder, baseName)) {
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

void TForm1::EmptyScratchFolder() {
  if (!FolderCanBeOpened(state_.TempFolder)) {
    return;
  }
  // Files left by an interrupted run go; a run of another instance keeps its files.
  const auto lock = ScratchFolderLock::TryAcquire(state_.ProgramFolder);
  if (!lock) {
    state_.StatusLog.AppendLogLine("Temp folder in use by another Kelvra run, not emptied");
    return;
  }
  ClearFolder(state_.TempFolder);
}

void TForm1::BindOptionControls() {
  bindings_ = std::make_unique<OptionBindings>(*options_, [this](const QString& text) { ShowError(text); });
  using C = OptionControl;
  bindings_->Bind(C::ShowLogAfter, showLogAfterBox_);
  bindings_->Bind(C::PermanentTrim, permanentTrimBox_);
  bindings_->Bind(C::UseCustomOutput, useCustomOutputBox_);
  bindings_->Bind(C::SeparateFolders, separateFoldersBox_);
  bindings_->Bind(C::IncludeReleaseNumber, includeReleaseNumberBox_);
  bindings_->Bind(C::BracketReleaseNumber, bracketReleaseNumberBox_);
  bindings_->Bind(C::DashReleaseNumber, dashReleaseNumberBox_);
  bindings_->Bind(C::IncludeCountryCode, includeCountryCodeBox_);
  bindings_->Bind(C::BracketCountryCode, bracketCountryCodeBox_);
  bindings_->Bind(C::ThreeLetterCountryCode, threeLetterCountryCodeBox_);
  bindings_->Bind(C::IncludeLanguageCount, includeLanguageCountBox_);
  bindings_->Bind(C::BracketLanguageCount, bracketLanguageCountBox_);
  bindings_->Bind(C::RepackAs, repackChoiceGroup_);
  bindings_->Bind(C::Separator, separatorChoiceGroup_);
  bindings_->BindOutputPathLabel(outputPathLabel_);
}

void TForm1::ApplyWindowPlacement() {
  const IniFile& ini = *settings_;
  const int top = ini.ReadInteger(keys::kWindow, keys::kTop, keys::kDefaultTop);
  const int left = ini.ReadInteger(keys::kWindow, keys::kLeft, keys::kDefaultLeft);
  const int height = ini.ReadInteger(keys::kWindow, keys::kHeight, keys::kDefaultHeight);
  const int width = ini.ReadInteger(keys::kWindow, keys::kWidth, keys::kDefaultWidth);
  // The window has no system frame, so its geometry is its outer bounds; the minimum size
  // raises a smaller stored size.
  move(left, top);
  resize(width, height);
  if (ini.ReadBool(keys::kWindow, keys::kMax, false)) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

void TForm1::ShutDown() {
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

void TForm1::WindowActivated() {
  if (options_ != nullptr) {
    options_->SetHandlersActive(true);
  }
}

void TForm1::SourceFolderChanged() {
  const std::string& folder = sourceFolderTree_->Directory();
  sourceFileList_->SetDirectory(folder);
  sourceDriveBox_->FollowFolder(folder);
  if (options_ != nullptr) {
    try {
      options_->SourceFolderChanged(folder);
    } catch (const std::exception& e) {
      ShowError(QString::fromStdString(e.what()));
    }
  }
}

void TForm1::OutputFolderChanged() {
  ShowOutputFolder(outputFolderTree_->Directory());
  if (options_ != nullptr) {
    try {
      options_->OutputFolderChanged(outputFolderTree_->Directory());
    } catch (const std::exception& e) {
      ShowError(QString::fromStdString(e.what()));
    }
  }
}

void TForm1::RunIdentify() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  // Identifying changes nothing: the lower area keeps the log until a trim or rename ends.
  StartRun([this](RunHost& host) { IdentifyRom(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowError(*error);
             }
           });
}

}  // namespace kelvra::gui
