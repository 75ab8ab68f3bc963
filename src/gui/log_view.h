#pragma once

#include <string>
#include <vector>

#include <QAction>
#include <QPlainTextEdit>

namespace kelvra::gui {

// The main window's read-only view of the status log: wraps long lines, double-click clears,
// the undo key asks for the cleared lines back, its menu leads back to the output folder.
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
  // "Show output folder" in the view's menu: the panel it stands in for is never out of reach.
  void OutputPanelRequested();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* showOutputAction_;
};

}  // namespace kelvra::gui
