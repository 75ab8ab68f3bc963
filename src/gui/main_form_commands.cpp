// The commands of the main window and the frame around each run.

#include "database_update/update_release_database.h"
#include "gui/main_form.h"
#include "gui/status_log_form.h"
#include "rename/rename_run.h"
#include "trim/trim_run.h"

namespace kelvra::gui {

void TForm1::JvTransparentButton1Click() {
  CommandFrameA(TrimCommand::Trim);
}

void TForm1::JvTransparentButton3Click() {
  CommandFrameA(TrimCommand::TrimAndQuickRename);
}

void TForm1::CommandFrameA(TrimCommand command) {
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
             FileListBox1->Reread();
             RefreshOutputPanel();
             FinishCommandFrame();
           });
}

void TForm1::JvTransparentButton2Click() {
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
             FileListBox1->Reread();
             FinishCommandFrame();
           });
}

void TForm1::SpeedButton2Click() {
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

void TForm1::TakeSourceSelection() {
  state_.SourceFolder = DirectoryListBox1->Directory();
  state_.FileTypeMask = FileListBox1->Mask();
  state_.SourceFileList = FileListBox1->Entries();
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
  ProgressBar1->setRange(0, 0);
  ProgressBar1->show();
  CancelButton->setEnabled(true);
  CancelButton->show();
  EnableCommands();
}

void TForm1::RunEnded() {
  // Every line the run wrote is in the view before the frame goes on.
  ShowNewLogLines();
  ProgressBar1->hide();
  CancelButton->hide();
  EnableCommands();
}

void TForm1::EnableCommands() {
  const bool idle = !runs_.Busy();
  JvTransparentButton1->setEnabled(idle);
  JvTransparentButton5->setEnabled(idle);
  SpeedButton2->setEnabled(idle);
  // The run may be changing the database: its state is read only between runs.
  JvTransparentButton2->setEnabled(idle && state_.RenamingCommandsEnabled);
  JvTransparentButton3->setEnabled(idle && state_.RenamingCommandsEnabled);
}

}  // namespace kelvra::gui
