/*
 * Shows a copy of the status log in a window of its own, with a button that raises UndoRequested.
 * PublishLog replaces the whole text and ShowLog brings the window up; both end at the newest
 * line. Lines logged later don't appear until the next PublishLog.
 */
#include "gui/status_log_form.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/user_font.h"

namespace kelvra::gui {

TStatusLogForm::TStatusLogForm(QWidget* parent)
    : QWidget(parent, Qt::Window),
      logText_(new QPlainTextEdit(this)),
      undoButton_(new QPushButton(QStringLiteral("Undo last rename run"), this)) {
  setObjectName(QStringLiteral("TStatusLogForm"));
  setWindowTitle(QStringLiteral("Status Log"));
  // Keeps an open log window from holding the application running once the main windows have
  // closed.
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
  connect(undoButton_, &QAbstractButton::clicked, this, &TStatusLogForm::UndoRequested);
}

void TStatusLogForm::PublishLog(const std::vector<std::string>& lines) {
  QStringList text;
  text.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) {
    text.push_back(QString::fromStdString(line));
  }
  // Replaces everything, the user's edits included. Joining puts no line break after the last
  // line, so the text ends on the newest entry and not on an empty line.
  logText_->setPlainText(text.join(QLatin1Char('\n')));
  ShowNewestLine();
}

void TStatusLogForm::ShowLog() {
  show();
  raise();
  activateWindow();
  ShowNewestLine();
}

void TStatusLogForm::ShowNewestLine() {
  // The newest line is what the user opens the log for.
  logText_->moveCursor(QTextCursor::End);
  // Lines don't wrap, so the end of a long one may lie far to the right; going back to its start
  // brings the view left again.
  logText_->moveCursor(QTextCursor::StartOfLine);
  logText_->ensureCursorVisible();
  logText_->verticalScrollBar()->setValue(logText_->verticalScrollBar()->maximum());
}

void TStatusLogForm::keyPressEvent(QKeyEvent* event) {
  // Esc closes a side window, as it does a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kelvra::gui
