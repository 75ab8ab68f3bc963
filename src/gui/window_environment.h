#pragma once

#include <functional>
#include <string>

#include <QString>

class QWidget;

namespace kelvra::gui {

// What the windows need from the world around them. Tests name another program folder and
// answer the message boxes and the browser themselves.
struct WindowEnvironment {
  // Empty: the folder of the executable.
  std::string programFolder;
  // Shows a run-ending or start-up error; empty: the standard error box.
  std::function<void(const QString& text)> showError;
  // Hands a web address to the desktop shell, false when nothing could open it; empty: the
  // user's browser.
  std::function<bool(const QString& address)> openAddress;
};

void ShowErrorMessage(const WindowEnvironment& environment, QWidget* parent, const QString& text);
// Opens `address` in a browser; when none can be started the user is told so in a message.
void OpenWebAddress(const WindowEnvironment& environment, QWidget* parent, const QString& address);

}  // namespace kelvra::gui
