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

void OpenWebAddress(const WindowEnvironment& environment, const QString& address) {
  if (environment.openAddress) {
    environment.openAddress(address);
    return;
  }
  // The outcome is ignored: a shell that cannot open the address reports nothing.
  QDesktopServices::openUrl(QUrl(address));
}

}  // namespace kelvra::gui
