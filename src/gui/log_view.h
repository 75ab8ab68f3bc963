#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>

namespace kelvra::gui {

// The main window's read-only view of the status log: wraps long lines, double-click clears,
// the undo key asks for the cleared lines back.
// The lines as one text, a line break between each two.
[[nodiscard]] QString JoinedLines(const std::vector<std::string>& lines);

class LogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  void AppendLines(const std::vector<std::string>& lines);
  [[nodiscard]] std::vector<std::string> Lines() const;

 signals:
  void DoubleClicked();
  void UndoRequested();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvra::gui
