// What the main window offers beyond the mouse: command keys, and names a screen reader can say
// for the controls that carry no text of their own.

#include <QKeySequence>
#include <QShortcut>

#include "gui/main_form.h"

namespace kelvra::gui {

void TForm1::CreateShortcuts() {
  // A command key does what a click on its button does, and nothing while the button is disabled.
  const auto commandKey = [this](const QKeySequence& keys, QAbstractButton* button) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) {
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
      }
    });
  };
  commandKey(QKeySequence(Qt::CTRL | Qt::Key_T), trimButton_);
  commandKey(QKeySequence(Qt::CTRL | Qt::Key_R), fullRenameButton_);
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancel->setContext(Qt::WindowShortcut);
  connect(cancel, &QShortcut::activated, this, &TForm1::CancelRun);
}

void TForm1::NameControlsForAccessibility() {
  sourceDriveBox_->setAccessibleName(QStringLiteral("Source drive"));
  sourceFolderTree_->setAccessibleName(QStringLiteral("Source folder"));
  sourceFileList_->setAccessibleName(QStringLiteral("Source files"));
  runProgressBar_->setAccessibleName(QStringLiteral("Run progress"));
  runStatusLabel_->setAccessibleName(QStringLiteral("Run status"));
  outputDriveBox_->setAccessibleName(QStringLiteral("Output drive"));
  outputFolderTree_->setAccessibleName(QStringLiteral("Output folder"));
  outputFileList_->setAccessibleName(QStringLiteral("Output files"));
  outputPathLabel_->setAccessibleName(QStringLiteral("Output path"));
  freeSpaceLabel_->setAccessibleName(QStringLiteral("Free space"));
  outputFolderLabel_->setAccessibleName(QStringLiteral("Output folder path"));
  logView_->setAccessibleName(QStringLiteral("Status log"));
  // The check box's caption is the label beside it.
  showLogAfterLabel_->setBuddy(showLogAfterBox_);
  showLogAfterBox_->setAccessibleName(showLogAfterLabel_->text());
}

}  // namespace kelvra::gui
