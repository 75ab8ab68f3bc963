/*
 * Shows errors and opens web addresses, each through the environment's callback if one is set and
 * through Qt otherwise.
 */
#include "gui/window_environment.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "gui/program_windows.h"

namespace kelvra::gui {

void ShowErrorMessage(const WindowEnvironment& environment, QWidget* parent, const QString& text) {
  if (environment.showError) {
    environment.showError(text);
    return;
  }
  QMessageBox::critical(parent, QString::fromLatin1(kApplicationTitle), text);
}

void OpenWebAddress(const WindowEnvironment& environment, QWidget* parent, const QString& address) {
  const bool opened =
      environment.openAddress ? environment.openAddress(address) : QDesktopServices::openUrl(QUrl(address));
  // A refusal by either route ends up in ShowErrorMessage, so a replaced showError also receives
  // this message.
  if (!opened) {
    ShowErrorMessage(environment, parent, QStringLiteral("No web browser could be started to open ") + address);
  }
}

}  // namespace kelvra::gui
