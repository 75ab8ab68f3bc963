// kelvra: the window program.

#include <QApplication>

#include "gui/program_windows.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kelvra::gui::ConfigureApplication();

  kelvra::gui::ProgramWindows windows{kelvra::gui::WindowEnvironment{}};
  windows.Form1().show();
  return QApplication::exec();
}
