// The DAT the window matches against, and "Untrim": both in the context menu of the source
// file list.

#include <QAction>
#include <QFileDialog>

#include "gui/main_form.h"
#include "state/settings_keys.h"
#include "untrim/untrim_run.h"
#include "util/path_names.h"

namespace kelvra::gui {

// ActionsContextMenu makes Qt build the right-click menu from the list's own actions, in the order
// they are added, so no menu object is kept. The list is parent of both actions and deletes them
// with itself.
void TForm1::CreateSourceListActions() {
  sourceFileList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  untrimAction_ = new QAction(QStringLiteral("Untrim"), sourceFileList_);
  untrimAction_->setObjectName(QStringLiteral("UntrimAction"));
  untrimAction_->setToolTip(QStringLiteral("Restore the selected trimmed ROMs to full size"));
  chooseDatAction_ = new QAction(QStringLiteral("Choose DAT file..."), sourceFileList_);
  chooseDatAction_->setObjectName(QStringLiteral("ChooseDatAction"));
  sourceFileList_->addAction(untrimAction_);
  sourceFileList_->addAction(chooseDatAction_);
  connect(untrimAction_, &QAction::triggered, this, &TForm1::RunUntrim);
  connect(chooseDatAction_, &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose DAT file"),
                                                      QString::fromStdString(FolderOf(state_.datPath)),
                                                      QStringLiteral("DAT files (*.dat *.xml);;All files (*)"));
    // An empty path means the dialog was cancelled; the DAT chosen before then stays.
    if (!path.isEmpty()) {
      ChooseDatFile(path.toStdString());
    }
  });
}

// Needs settings_ and chooseDatAction_ to exist already. With no stored path the state gets an
// empty string, and the menu caption drops its "now" part.
void TForm1::LoadDatChoice() {
  state_.datPath = settings_->ReadString(settings::kDat, settings::kDatPath, "");
  ShowDatChoice();
}

void TForm1::ShowDatChoice() {
  chooseDatAction_->setText(
      state_.datPath.empty()
          ? QStringLiteral("Choose DAT file...")
          : QStringLiteral("Choose DAT file... (now %1)").arg(QString::fromStdString(FileNameOf(state_.datPath))));
}

// The setting is written before the state changes. If the write throws, the state, the log and the
// caption all keep the old DAT and agree with each other.
void TForm1::ChooseDatFile(const std::string& path) {
  if (runs_.Busy() || settings_ == nullptr) {
    return;  // a run reads the state's DAT
  }
  try {
    settings_->WriteString(settings::kDat, settings::kDatPath, path);
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  state_.datPath = path;
  state_.StatusLog.AppendLogLine("DAT file = " + path);
  ShowDatChoice();
}

// Selection and options are taken here, before the run starts, and the options are captured by
// copy, so the job does not depend on this method's locals.
void TForm1::RunUntrim() {
  if (runs_.Busy()) {
    return;
  }
  ShowLogView();
  TakeSourceSelection();
  const RunOptions options = CurrentOptions();
  // An empty path stands for "no custom output folder"; the stored path is passed on only while
  // its check box is on.
  const UntrimOptions untrim{options.UseCustomOutput ? options.CustomOutputPath : std::string()};
  StartRun([this, untrim](RunHost& host) { UntrimFiles(state_, host, untrim); },
           [this](const std::optional<QString>& error) {
             if (error) {
               ShowError(*error);
               return;
             }
             sourceFileList_->Reread();
             RefreshOutputPanel();
             FinishCommandFrame();
           });
}

}  // namespace kelvra::gui
