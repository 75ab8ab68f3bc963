#pragma once
// The command buttons under the source list, with the run's row above them: its progress, its
// status line and Cancel. Ctrl+T, Ctrl+R and Esc work anywhere in the window.

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kelvra::gui {

class ImageButton;

class CommandPane : public QWidget {
  Q_OBJECT

 public:
  explicit CommandPane(QWidget* parent = nullptr);

  // The commands are enabled between runs, the renaming ones while a database is loaded.
  void EnableCommands(bool idle, bool renaming);
  // The run's row: shown for the run, the status line after it.
  void ShowRunStarted();
  void ShowRunEnded();
  void ShowProgress(int done, int total);
  void ShowFileStarted(const QString& name);
  void ShowUnpacked(qint64 bytes);
  void ShowStatus(const QString& text);
  // The run's last line, which stays until the next run; its hint holds it whole.
  void ShowLastWord(const QString& text);
  // Cancel has been asked for: the button waits for the run to stop.
  void ShowCancelling();

 signals:
  void TrimRequested();
  void FullRenameRequested();
  void TrimAndQuickRenameRequested();
  void IdentifyRequested();
  void ExtrasRequested();
  void SelectAllRequested();
  void StatusLogRequested();
  void CancelRequested();

 private:
  void CreateShortcuts();

  QProgressBar* progressBar_;
  QPushButton* cancelButton_;
  QLabel* statusLabel_;
  ImageButton* trimButton_;
  ImageButton* fullRenameButton_;
  ImageButton* trimQuickRenameButton_;
  ImageButton* identifyButton_;
  ImageButton* extrasButton_;
  ImageButton* selectAllButton_;
  ImageButton* statusLogButton_;
  // The file the run works on, named in the progress row.
  QString fileName_;
};

}  // namespace kelvra::gui
