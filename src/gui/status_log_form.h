#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace kelvra::gui {

// The separate "Status Log" window: a copy of the log taken at the last PublishLog, which the
// user may edit freely.
class TStatusLogForm : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusLogForm(QWidget* parent = nullptr);
  void PublishLog(const std::vector<std::string>& lines);
  // Makes the window visible and brings it to the front.
  void ShowLog();
  [[nodiscard]] QPlainTextEdit* LogText() const { return logText_; }
  [[nodiscard]] QPushButton* UndoButton() const { return undoButton_; }

 signals:
  // The user asked to undo the last rename run.
  void UndoRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowNewestLine();
  QPlainTextEdit* logText_;
  QPushButton* undoButton_;
};

}  // namespace kelvra::gui
