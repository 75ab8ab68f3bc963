// kelvra: the window program.

#include <QApplication>
#include <QStyleFactory>

#include "app/ui/program_windows.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvra"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kelvra::ui::kApplicationTitle));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  // The windows come after the QApplication, which Qt needs before any widget, and are destroyed
  // before it because locals go in reverse order.
  kelvra::ui::ProgramWindows windows{kelvra::ui::WindowEnvironment{}};
  windows.Form1().show();
  return QApplication::exec();
}
