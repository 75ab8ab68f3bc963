// kelvra: the window program.

#include <QApplication>
#include <memory>

#include "gui/program_windows.h"

#ifndef _WIN32
#include <unistd.h>

#include <csignal>

#include <QSocketNotifier>

namespace {

int quitPipe[2] = {-1, -1};

void RequestQuit(int /*signal*/) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kelvra::gui::ConfigureApplication();
  QApplication::setDesktopFileName(QStringLiteral("org.kelvra.Kelvra"));

  kelvra::gui::ProgramWindows windows{kelvra::gui::WindowEnvironment{}};
  windows.Form1().show();

#ifndef _WIN32
  // A session that ends (SIGTERM) or Ctrl+C closes the window as the user would, so the
  // settings are saved; the handler only wakes the event loop.
  std::unique_ptr<QSocketNotifier> quitNotifier;
  if (::pipe(quitPipe) == 0) {
    quitNotifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, [] { QApplication::quit(); });
    std::signal(SIGTERM, RequestQuit);
    std::signal(SIGINT, RequestQuit);
  }
#endif
  return QApplication::exec();
}
