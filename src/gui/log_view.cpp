#include "gui/log_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>

namespace kelvra::gui {

QString JoinedLines(const std::vector<std::string>& lines) {
  QStringList text;
  text.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) {
    text.push_back(QString::fromStdString(line));
  }
  return text.join(QLatin1Char('\n'));
}

LogView::LogView(QWidget* parent)
    : QPlainTextEdit(parent), showOutputAction_(new QAction(QStringLiteral("Show output folder"), this)) {
  showOutputAction_->setObjectName(QStringLiteral("ShowOutputAction"));
  connect(showOutputAction_, &QAction::triggered, this, &LogView::OutputPanelRequested);
  setObjectName(QStringLiteral("Memo1"));
  setToolTip(QStringLiteral("This is the status log, double click to clear."));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAcceptDrops(false);
  setUndoRedoEnabled(false);
}

void LogView::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return;
  }
  // Keep the newest line in sight unless the user has scrolled back to read.
  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  // One append for the whole batch: each append is an edit of its own, laid out and
  // scrolled on its own, which made a burst of lines stall the window.
  appendPlainText(JoinedLines(lines));
  if (atEnd) {
    bar->setValue(bar->maximum());
  }
}

std::vector<std::string> LogView::Lines() const {
  std::vector<std::string> lines;
  if (document()->isEmpty()) {
    return lines;
  }
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  return lines;
}

void LogView::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  emit DoubleClicked();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  menu->addSeparator();
  menu->addAction(showOutputAction_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) {
    emit UndoRequested();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace kelvra::gui
