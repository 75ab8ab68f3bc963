#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace kelvra::gui {

// The separate "Status Log" window: a copy of the log taken at the last PublishLog, which the
// user may edit freely.
class StatusLogWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLogWindow(QWidget* parent = nullptr);
  // Shows `lines` in place of the copy shown so far.
  void PublishLog(const std::vector<std::string>& lines);
  // Adds `lines` after those published so far; false, with nothing done, when the user has
  // edited the copy since (only a whole PublishLog replaces an edited copy).
  bool PublishMoreLines(const std::vector<std::string>& lines);
  // How many lines the copy took from the log.
  [[nodiscard]] std::size_t PublishedLines() const { return publishedLines_; }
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
  std::size_t publishedLines_ = 0;
  bool publishing_ = false;
  bool edited_ = false;  // changed by other than a publish since the last one
  QPushButton* undoButton_;
};

}  // namespace kelvra::gui
