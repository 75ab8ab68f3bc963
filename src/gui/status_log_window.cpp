#include "gui/status_log_window.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "gui/log_view.h"
#include "gui/user_font.h"

namespace kelvra::gui {

StatusLogWindow::StatusLogWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      logText_(new QPlainTextEdit(this)),
      undoButton_(new QPushButton(QStringLiteral("Undo last rename run"), this)) {
  setObjectName(QStringLiteral("TStatusLogForm"));
  setWindowTitle(QStringLiteral("Status Log"));
  setAttribute(Qt::WA_QuitOnClose, false);
  // Designed at 99, 92 with an outer size of 696 x 480; the client area is that less a frame.
  move(99, 92);
  resize(688, 446);

  logText_->setObjectName(QStringLiteral("Memo1"));
  logText_->setAccessibleName(QStringLiteral("Status log"));
  FollowUserFontSize(logText_, 13, FontStyle::Bold);
  logText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(logText_);
  undoButton_->setObjectName(QStringLiteral("UndoButton"));
  layout->addWidget(undoButton_, 0, Qt::AlignRight);
  connect(undoButton_, &QAbstractButton::clicked, this, &StatusLogWindow::UndoRequested);
  // Any change but a publish (the user typing, pasting, setting the text) makes the copy
  // one that only a whole publish may replace.
  connect(logText_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!publishing_) {
      edited_ = true;
    }
  });
}

void StatusLogWindow::PublishLog(const std::vector<std::string>& lines) {
  publishing_ = true;
  logText_->setPlainText(JoinedLines(lines));
  publishing_ = false;
  edited_ = false;
  publishedLines_ = lines.size();
  ShowNewestLine();
}

bool StatusLogWindow::PublishMoreLines(const std::vector<std::string>& lines) {
  if (edited_) {
    return false;
  }
  if (lines.empty()) {
    return true;
  }
  QTextDocument* document = logText_->document();
  const QString text = (publishedLines_ > 0 ? QStringLiteral("\n") : QString()) + JoinedLines(lines);
  // Published lines are no edit of the user's to undo, as after a whole PublishLog.
  publishing_ = true;
  document->setUndoRedoEnabled(false);
  QTextCursor end(document);
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  document->setUndoRedoEnabled(true);
  publishing_ = false;
  publishedLines_ += lines.size();
  ShowNewestLine();
  return true;
}

void StatusLogWindow::ShowLog() {
  show();
  raise();
  activateWindow();
  ShowNewestLine();
}

void StatusLogWindow::ShowNewestLine() {
  // The newest line is what the user opens the log for.
  logText_->moveCursor(QTextCursor::End);
  logText_->moveCursor(QTextCursor::StartOfLine);
  logText_->ensureCursorVisible();
  logText_->verticalScrollBar()->setValue(logText_->verticalScrollBar()->maximum());
}

void StatusLogWindow::keyPressEvent(QKeyEvent* event) {
  // Esc closes a side window, as it does a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kelvra::gui
