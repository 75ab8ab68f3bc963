// kelvra: the window program.

#include <QApplication>
#include <QStyleFactory>

#include "gui/program_windows.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvra"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kelvra::gui::kApplicationTitle));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  kelvra::gui::ProgramWindows windows{kelvra::gui::WindowEnvironment{}};
  windows.Form1().show();
  return QApplication::exec();
}
