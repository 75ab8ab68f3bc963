#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>

namespace kelvra::gui {

// The main window's read-only view of the status log: wraps long lines, double-click clears.
class LogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  void AppendLines(const std::vector<std::string>& lines);
  [[nodiscard]] std::vector<std::string> Lines() const;

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace kelvra::gui
