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
  // Hands a web address to the desktop shell; empty: the user's browser.
  std::function<void(const QString& address)> openAddress;
};

void ShowErrorMessage(const WindowEnvironment& environment, QWidget* parent, const QString& text);
void OpenWebAddress(const WindowEnvironment& environment, const QString& address);

}  // namespace kelvra::gui
