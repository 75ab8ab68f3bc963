// The DAT the window matches against, "Untrim" and "Convert save": asked for from the source list's menu.

#include <QFileDialog>

#include "dat/dat_file.h"
#include "gui/main_window.h"
#include "state/save_convert.h"
#include "state/settings_keys.h"
#include "untrim/untrim_run.h"
#include "util/path_names.h"

namespace kelvra::gui {

void MainWindow::PickDatFile() {
  // The dialog opens in the folder of the current DAT; cancelling returns an empty string, which
  // leaves the choice as it was.
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose DAT file"),
                                                    QString::fromStdString(FolderOf(state_.datPath)),
                                                    QStringLiteral("DAT files (*.dat *.xml);;All files (*)"));
  if (!path.isEmpty()) {
    ChooseDatFile(path.toStdString());
  }
}

// Restores only the stored path and shows it; the DAT itself is not read here, so state_.dat and
// datLoadedFrom stay untouched. settings_ must already be set.
void MainWindow::LoadDatChoice() {
  state_.datPath = settings_->ReadString(settings::kDat, settings::kDatPath, "");
  ShowDatChoice();
}

void MainWindow::ShowDatChoice() {
  source_->ShowDatChoice(state_.datPath, !runs_.Busy());
}

void MainWindow::ChooseDatFile(const std::string& path) {
  if (runs_.Busy() || settings_ == nullptr) {
    return;  // a run reads the state's DAT
  }
  // Read now, so a file that is no DAT is refused here rather than by every later run.
  std::shared_ptr<const DatFile> dat;
  try {
    // Loaded into a local, so a DatError leaves the state's DAT, its path and the stored setting
    // unchanged.
    dat = std::make_shared<const DatFile>(DatFile::Load(path));
  } catch (const DatError& e) {
    state_.StatusLog.AppendLogLine(std::string("DAT file not used: ") + e.what());
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  // Storing comes before the swap below: if the settings cannot be written, the old DAT stays
  // paired with its old path.
  if (!StoreDatChoice(path)) {
    return;
  }
  state_.dat = std::move(dat);
  state_.datLoadedFrom = path;
  state_.StatusLog.AppendLogLine("DAT file = " + path);
}

void MainWindow::ChooseNoDat() {
  // With no path chosen there is nothing to clear, so neither a write nor a log line follows.
  if (runs_.Busy() || settings_ == nullptr || state_.datPath.empty()) {
    return;
  }
  if (!StoreDatChoice(std::string())) {
    return;
  }
  state_.dat.reset();
  state_.datLoadedFrom.clear();
  state_.StatusLog.AppendLogLine("DAT file = none");
}

bool MainWindow::StoreDatChoice(const std::string& path) {
  try {
    // The write comes first because it may throw; datPath and the shown choice change only once it
    // has succeeded.
    settings_->WriteString(settings::kDat, settings::kDatPath, path);
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return false;
  }
  state_.datPath = path;
  ShowDatChoice();
  return true;
}

void MainWindow::RunUntrim() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  const RunOptions options = CurrentOptions();
  // Built on the window's thread and captured by value, so option changes during the run do not
  // reach it.
  const UntrimOptions untrim{options.UseCustomOutput ? options.CustomOutputPath : std::string()};
  StartFileListRun([this, untrim](RunHost& host) { UntrimFiles(state_, host, untrim); }, true);
}

void MainWindow::RunSaveConvert(bool toDesmume) {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  const SaveFormat to = toDesmume ? SaveFormat::DeSmuME : SaveFormat::Raw;
  // Passes false because the converted saves go beside their sources, so the output panel needs no
  // fresh read.
  StartFileListRun([this, to](RunHost& host) { ConvertSelectedSaves(state_, host, to); }, false);
}

}  // namespace kelvra::gui
