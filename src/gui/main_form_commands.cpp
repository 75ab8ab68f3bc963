// The commands of the main window and the frame around each run.

#include "database_update/update_release_database.h"
#include "gui/main_form.h"
#include "gui/status_log_form.h"
#include "rename/rename_run.h"
#include "rename/undo_rename.h"
#include "trim/trim_run.h"

namespace kelvra::gui {

void TForm1::RunTrim() {
  RunTrimCommand(TrimCommand::Trim);
}

void TForm1::RunTrimAndQuickRename() {
  RunTrimCommand(TrimCommand::TrimAndQuickRename);
}

void TForm1::RunTrimCommand(TrimCommand command) {
  if (runs_.Busy()) {
    return;
  }
  state_.QuickRename = command == TrimCommand::TrimAndQuickRename;
  ShowLogView();
  TakeSourceSelection();
  StartRun([this](RunHost& host) { TrimFiles(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               // The rest of the frame is skipped: the log view stays and nothing is published.
               ShowError(*error);
               return;
             }
             sourceFileList_->Reread();
             RefreshOutputPanel();
             FinishCommandFrame();
           });
}

void TForm1::RunFullRename() {
  // Command frame B: the full rename; it refreshes neither the free space nor the output panel.
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  StartRun([this](RunHost& host) { RenameFiles(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowError(*error);
               return;
             }
             sourceFileList_->Reread();
             FinishCommandFrame();
           });
}

void TForm1::RunDatabaseUpdate() {
  if (runs_.Busy()) {
    return;
  }
  // The download appends its lines; it neither switches the lower area nor publishes the log.
  StartRun([this](RunHost& host) { UpdateReleaseDatabase(state_, host); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowError(*error);
             }
           });
}

void TForm1::RunUndoLastRename() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  StartRun(
      [this](RunHost& /*host*/) {
        if (!UndoRenameRun(state_, std::string())) {
          state_.StatusLog.AppendLogLine("No rename run to undo");
        }
      },
      [this](const std::optional<QString>& error) {
        if (error) {
          ShowError(*error);
          return;
        }
        sourceFileList_->Reread();
        FinishCommandFrame();
      });
}

void TForm1::TakeSourceSelection() {
  state_.SourceFolder = sourceFolderTree_->Directory();
  state_.FileTypeMask = sourceFileList_->Mask();
  state_.SourceFileList = sourceFileList_->Entries();
}

void TForm1::FinishCommandFrame() {
  ShowOutputView();
  PublishLog();
  if (CurrentOptions().ShowLogAfter && statusLog_ != nullptr) {
    statusLog_->ShowLog();
  }
}

void TForm1::StartRun(RunController::Work work, RunController::Finished finished) {
  runs_.Start(std::move(work), std::move(finished));
}

void TForm1::RunStarted() {
  runProgressBar_->setRange(0, 0);
  runProgressBar_->setFormat(QStringLiteral("%v / %m"));
  runProgressBar_->show();
  cancelButton_->setEnabled(true);
  cancelButton_->show();
  EnableCommands();
}

void TForm1::RunEnded() {
  // Every line the run wrote is in the view before the frame goes on.
  ShowNewLogLines();
  runProgressBar_->hide();
  cancelButton_->hide();
  EnableCommands();
}

void TForm1::EnableCommands() {
  const bool idle = !runs_.Busy();
  trimButton_->setEnabled(idle);
  identifyButton_->setEnabled(idle);
  untrimAction_->setEnabled(idle);
  chooseDatAction_->setEnabled(idle);
  updateDatabaseButton_->setEnabled(idle);
  // The run may be changing the database: its state is read only between runs.
  fullRenameButton_->setEnabled(idle && state_.RenamingCommandsEnabled);
  trimQuickRenameButton_->setEnabled(idle && state_.RenamingCommandsEnabled);
}

}  // namespace kelvra::gui
