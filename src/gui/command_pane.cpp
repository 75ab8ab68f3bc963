/*
 * Lays out the command buttons and the run's row, turns clicks and keys into signals, and shows
 * what its owner reports. It keeps no notion of a run being on: the owner calls ShowRunStarted
 * first, then the progress methods, then ShowRunEnded, and sets the buttons through
 * EnableCommands. The file name stored by ShowFileStarted is what ShowUnpacked adds its figure to.
 * The status line shares its row with the progress bar and can outlive the run, so ShowRunStarted
 * is what hides it again.
 */
#include "gui/command_pane.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "gui/builtin_pictures.h"
#include "gui/flow_layout.h"
#include "gui/image_button.h"
#include "gui/painting.h"
#include "gui/pane_controls.h"
#include "util/megabyte_text.h"

namespace kelvra::gui {

CommandPane::CommandPane(QWidget* parent)
    : QWidget(parent),
      progressBar_(new QProgressBar(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      statusLabel_(NewLabel(this, "RunStatusLabel", QString())),
      trimButton_(new ImageButton(QStringLiteral("JvTransparentButton1"), pictures::TrimButton(),
                                  QStringLiteral("Trim selected files"), this)),
      fullRenameButton_(
          new ImageButton(QStringLiteral("JvTransparentButton2"), pictures::FullRenameButton(),
                          QStringLiteral("Full rename of selected files (inside and outside of archives)"), this)),
      trimQuickRenameButton_(new ImageButton(
          QStringLiteral("JvTransparentButton3"), pictures::QuickRenameButton(),
          QStringLiteral("Trim and quick rename selected files (outside of archive and unpacked file)"), this)),
      identifyButton_(new ImageButton(QStringLiteral("JvTransparentButton5"), pictures::IdentifyButton(),
                                      QStringLiteral("Identify rom"), this)),
      extrasButton_(new ImageButton(QStringLiteral("JvTransparentButton4"), pictures::ExtrasButton(),
                                    QStringLiteral("Show extras window"), this)),
      selectAllButton_(new ImageButton(QStringLiteral("SpeedButton1"), pictures::SelectAllButton(),
                                       QStringLiteral("Select all"), this)),
      statusLogButton_(new ImageButton(QStringLiteral("SpeedButton3"), pictures::StatusLogButton(),
                                       QStringLiteral("Show status log"), this)) {
  setObjectName(QStringLiteral("CommandPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* runStrip = new QHBoxLayout;
  progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar_->setFormat(QStringLiteral("%v / %m"));
  progressBar_->setAccessibleName(QStringLiteral("Run progress"));
  progressBar_->hide();
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  cancelButton_->setToolTip(QStringLiteral("Stop the run after the file being processed"));
  // The row keeps its height while all of it is hidden, so the status line appearing after a
  // run does not push the file list up.
  QSizePolicy keepsRow = cancelButton_->sizePolicy();
  // Only the button reserves its space; the bar and the status line give theirs up when hidden, so
  // the one on show gets the width.
  keepsRow.setRetainSizeWhenHidden(true);
  cancelButton_->setSizePolicy(keepsRow);
  cancelButton_->hide();
  // Says what a run is doing beyond the count ("Cancelling…"), and after a run its last line.
  StyleOnWallpaper(statusLabel_);
  statusLabel_->setAccessibleName(QStringLiteral("Run status"));
  statusLabel_->setMinimumWidth(0);
  // The text's width is ignored, so a long message is cut off instead of widening the pane.
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLabel_->hide();
  runStrip->addWidget(progressBar_, 1);
  runStrip->addWidget(statusLabel_, 1);
  runStrip->addWidget(cancelButton_);
  column->addLayout(runStrip);

  // The two small buttons sit in one widget so that the flow layout moves them together. Stacked
  // they are 26 + 2 + 26 = 54 units high, the same as a command button at 48 + 6.
  auto* smallButtons = new QWidget(this);
  smallButtons->setObjectName(QStringLiteral("SmallButtons"));
  auto* smallColumn = new QVBoxLayout(smallButtons);
  smallColumn->setContentsMargins(0, 0, 0, 0);
  smallColumn->setSpacing(2);
  for (ImageButton* button : {selectAllButton_, statusLogButton_}) {
    button->setParent(smallButtons);
    button->setFixedSize(pictures::kSmallButtonSize + 2, pictures::kSmallButtonSize + 2);
    smallColumn->addWidget(button);
  }
  auto* commands = new FlowLayout(nullptr, 2);
  for (ImageButton* button : {trimButton_, fullRenameButton_, trimQuickRenameButton_, identifyButton_}) {
    button->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
    commands->addWidget(button);
  }
  commands->AddRightAlignedBreak();
  extrasButton_->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
  commands->addWidget(extrasButton_);
  commands->addWidget(smallButtons);
  column->addLayout(commands);

  connect(trimButton_, &QAbstractButton::clicked, this, &CommandPane::TrimRequested);
  connect(fullRenameButton_, &QAbstractButton::clicked, this, &CommandPane::FullRenameRequested);
  connect(trimQuickRenameButton_, &QAbstractButton::clicked, this, &CommandPane::TrimAndQuickRenameRequested);
  connect(identifyButton_, &QAbstractButton::clicked, this, &CommandPane::IdentifyRequested);
  connect(extrasButton_, &QAbstractButton::clicked, this, &CommandPane::ExtrasRequested);
  connect(selectAllButton_, &QAbstractButton::clicked, this, &CommandPane::SelectAllRequested);
  connect(statusLogButton_, &QAbstractButton::clicked, this, &CommandPane::StatusLogRequested);
  connect(cancelButton_, &QAbstractButton::clicked, this, &CommandPane::CancelRequested);
  CreateShortcuts();
}

void CommandPane::CreateShortcuts() {
  // A command key does what a click on its button does, and nothing while the button is disabled.
  const auto commandKey = [this](const QKeySequence& keys, QAbstractButton* button) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // The button is the connection's context, so the lambda and the pointer it holds are dropped
    // when the button is destroyed.
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) {
        // Whatever held the focus gets its focus-out event before the command is asked for.
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
      }
    });
  };
  commandKey(QKeySequence(Qt::CTRL | Qt::Key_T), trimButton_);
  commandKey(QKeySequence(Qt::CTRL | Qt::Key_R), fullRenameButton_);
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancel->setContext(Qt::WindowShortcut);
  // Escape does not go through the button, so CancelRequested can also arrive with no run on or
  // after cancelling has begun, and the receiver has to accept that.
  connect(cancel, &QShortcut::activated, this, &CommandPane::CancelRequested);
}

// Extras, Select all and the status log are not touched here. Idle without renaming leaves Trim
// and Identify on and both renaming buttons off.
void CommandPane::EnableCommands(bool idle, bool renaming) {
  trimButton_->setEnabled(idle);
  identifyButton_->setEnabled(idle);
  fullRenameButton_->setEnabled(idle && renaming);
  trimQuickRenameButton_->setEnabled(idle && renaming);
}

void CommandPane::ShowRunStarted() {
  // An empty range makes the bar show a busy animation until ShowProgress brings a total.
  progressBar_->setRange(0, 0);
  // Otherwise ShowUnpacked could name the last run's file before the first ShowFileStarted.
  fileName_.clear();
  progressBar_->setFormat(QStringLiteral("%v / %m"));
  progressBar_->show();
  statusLabel_->hide();
  // Undoes what ShowCancelling did in an earlier run.
  cancelButton_->setEnabled(true);
  cancelButton_->show();
}

// Does not touch the status line, so ShowLastWord may fill it before or after this call.
void CommandPane::ShowRunEnded() {
  progressBar_->hide();
  cancelButton_->hide();
}

void CommandPane::ShowProgress(int done, int total) {
  // A progress bar whose text changes repaints itself, and the window behind it, at once;
  // an ordinary update is painted with everything else in the next turn of the loop.
  progressBar_->setUpdatesEnabled(false);
  // The maximum comes first: once it has a total, the bar ignores a value above it, so a count
  // beyond the old total would be lost.
  progressBar_->setMaximum(total);
  progressBar_->setValue(done);
  progressBar_->setUpdatesEnabled(true);
  progressBar_->update();
}

void CommandPane::ShowFileStarted(const QString& name) {
  // The bar reads %v, %m and %p anywhere in its format and has no escape: a word joiner
  // after each % (it shows nothing) keeps a name such as "100%pure.nds" as it is.
  fileName_ = QString(name).replace(QLatin1Char('%'), QStringLiteral("%\u2060"));
  // With 3 of 12 done the bar reads "3 / 12  game.nds".
  progressBar_->setFormat(QStringLiteral("%v / %m  ") + fileName_);
}

void CommandPane::ShowUnpacked(qint64 bytes) {
  // Rebuilt from the stored name each time, so a new figure replaces the one before. The name has
  // already had its % signs treated by ShowFileStarted.
  progressBar_->setFormat(QStringLiteral("%v / %m  ") + fileName_ + QStringLiteral(" — ") +
                          QString::fromStdString(MegabyteText(bytes)) + QStringLiteral(" MB unpacked"));
}

void CommandPane::ShowStatus(const QString& text) {
  statusLabel_->setText(text);
  statusLabel_->show();
}

void CommandPane::ShowLastWord(const QString& text) {
  ShowStatus(text);
  statusLabel_->setToolTip(text);
}

// Disabling the button stops a second click; the bar stays beside the message until ShowRunEnded.
void CommandPane::ShowCancelling() {
  cancelButton_->setEnabled(false);
  ShowStatus(QStringLiteral("Cancelling…"));
}

}  // namespace kelvra::gui
