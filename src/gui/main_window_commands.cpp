// The commands of the main window and the frame around each run.

#include <memory>
#include <utility>

#include <QApplication>

#include "database_update/update_release_database.h"
#include "gui/file_list_box.h"
#include "gui/main_window.h"
#include "gui/status_log_window.h"
#include "rename/rename_run.h"
#include "rename/undo_rename.h"
#include "trim/trim_run.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra::gui {

void MainWindow::RunTrim() {
  RunTrimCommand(TrimCommand::Trim);
}

void MainWindow::RunTrimAndQuickRename() {
  RunTrimCommand(TrimCommand::TrimAndQuickRename);
}

void MainWindow::RunTrimCommand(TrimCommand command) {
  if (runs_.Busy()) {
    return;
  }
  state_.QuickRename = command == TrimCommand::TrimAndQuickRename;
  ShowLogView();
  TakeSourceSelection();
  // The output folder is read on the worker once the run is done: thousands of files read on
  // the window's thread would hold it up.
  auto listing = std::make_shared<std::shared_ptr<FolderListing>>();
  StartRun(
      [this, listing, mask = output_->FilesMask()](RunHost& host) {
        TrimFiles(state_, host);
        *listing = ReadOutputListing(host.CurrentOptions().CustomOutputPath, mask);
      },
      [this, listing](const std::optional<QString>& error) {
        if (error) {
          // The rest of the frame is skipped: nothing is published.
          ShowRunError(*error);
          ShowLowerAreaAfterRun();
          return;
        }
        ShowListAfterRun();
        outputListing_ = std::move(*listing);
        RefreshOutputPanel();
        outputListing_.reset();
        FinishCommandFrame();
      });
}

std::shared_ptr<MainWindow::FolderListing> MainWindow::ReadOutputListing(const std::string& folder,
                                                                         const std::string& mask) {
  if (!FolderCanBeOpened(folder)) {
    return nullptr;
  }
  auto listing = std::make_shared<FolderListing>();
  listing->folder = WithoutTrailingSeparator(folder);
  listing->mask = mask;
  listing->list = ReadSourceFileList(listing->folder, mask);
  return listing;
}

void MainWindow::RunFullRename() {
  // Command frame B: the full rename; it refreshes neither the free space nor the output panel.
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  StartRun([this](RunHost& host) { RenameFiles(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowRunError(*error);
               ShowLowerAreaAfterRun();
               return;
             }
             ShowListAfterRun();
             FinishCommandFrame();
           });
}

void MainWindow::RunDatabaseUpdate() {
  if (runs_.Busy()) {
    return;
  }
  // The download appends its lines; it neither switches the lower area nor publishes the log.
  StartRun(
      [this](RunHost& host) {
        const DownloadOutcome outcome = UpdateReleaseDatabase(state_, host);
        if (outcome.cancelled) {
          state_.StatusLog.AppendLogLine("Download cancelled");
        } else if (!outcome.failure.empty()) {
          state_.StatusLog.AppendLogLine("Download failed: " + outcome.failure);
        }
      },
      [this](const std::optional<QString>& error) {
        if (error) {
          ShowRunError(*error);
        }
      });
}

void MainWindow::RunUndoLastRename() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  StartFileListRun(
      [this](RunHost& /*host*/) {
        if (!UndoRenameRun(state_, std::string())) {
          state_.StatusLog.AppendLogLine("No rename run to undo");
        }
      },
      false);
}

void MainWindow::StartFileListRun(RunController::Work work, bool refreshOutput) {
  StartRun(std::move(work), [this, refreshOutput](const std::optional<QString>& error) {
    if (error) {
      ShowRunError(*error);
      ShowLowerAreaAfterRun();
      return;
    }
    source_->RereadFiles();
    if (refreshOutput) {
      RefreshOutputPanel();
    }
    FinishCommandFrame();
  });
}

void MainWindow::TakeSourceSelection() {
  state_.SourceFolder = source_->Folder();
  state_.FileTypeMask = source_->Mask();
  state_.SourceFileList = source_->Entries();
}

void MainWindow::FinishCommandFrame() {
  ShowLowerAreaAfterRun();
  PublishLog();
  if (CurrentOptions().ShowLogAfter && statusLog_ != nullptr) {
    statusLog_->ShowLog();
  }
}

void MainWindow::ShowLowerAreaAfterRun() {
  // Whatever the run and however it ended; "Show log after?" shows the log in its own window.
  ShowOutputView();
}

void MainWindow::StartRun(RunController::Work work, RunController::Finished finished) {
  state_.jobs = options_ != nullptr ? options_->Jobs() : 1;
  runs_.Start(std::move(work), std::move(finished));
}

void MainWindow::ShowListAfterRun() {
  // The run re-read the list and restored what it keeps (the full rename's selection and
  // focus); the user may have moved to another folder meanwhile, which then stays.
  if (state_.SourceFolder == source_->ListedFolder() && state_.FileTypeMask == source_->Mask()) {
    source_->ShowEntries(state_.SourceFileList);
  } else {
    source_->RereadFiles();
  }
}

void MainWindow::RunStarted() {
  // The control that started the run gets the focus back when it ends (it is disabled meanwhile).
  runStarter_ = QApplication::focusWidget();
  runFirstLine_ = logLinesShown_;
  // The run changes the folders itself and the frame shows them afresh at its end.
  source_->SetFollowingChanges(false);
  output_->SetFollowingChanges(false);
  commands_->ShowRunStarted();
  EnableCommands();
}

void MainWindow::RunEnded() {
  // Every line the run wrote is in the view before the frame goes on.
  ShowNewLogLines();
  DeselectHandledEntries();
  source_->SetFollowingChanges(true);
  output_->SetFollowingChanges(true);
  commands_->ShowRunEnded();
  EnableCommands();
  // The run's last word stays in sight until the next run.
  const std::size_t logLines = state_.StatusLog.Count();
  const std::vector<std::string> runLines =
      logLines > runFirstLine_ ? state_.StatusLog.LinesFrom(logLines - 1) : std::vector<std::string>{};
  if (!runLines.empty() && !closeWhenRunEnds_) {
    commands_->ShowLastWord(ShownName(runLines.back()));
  }
  // One read of the guarded pointer: the control may have gone with its window.
  QWidget* const starter = runStarter_.data();
  runStarter_ = nullptr;
  if (starter != nullptr && starter->isEnabled() && isActiveWindow()) {
    starter->setFocus(Qt::OtherFocusReason);
  }
  if (closeWhenRunEnds_) {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainWindow::CancelRun() {
  if (!runs_.Busy()) {
    return;
  }
  runs_.Cancel();
  commands_->ShowCancelling();
}

void MainWindow::ShowRunError(const QString& text) {
  const std::string line = "Run stopped by an error: " + text.toStdString();
  state_.StatusLog.AppendLogLine(line);
  commands_->ShowStatus(ShownName(line));
  ShowError(text);
}

void MainWindow::EnableCommands() {
  const bool idle = !runs_.Busy();
  // The run may be changing the database: its state is read only between runs.
  commands_->EnableCommands(idle, state_.RenamingCommandsEnabled);
  source_->ShowDatChoice(state_.datPath, idle);
  renaming_->EnableUpdate(idle);
}

}  // namespace kelvra::gui
