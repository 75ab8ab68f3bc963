// kelvra-screenshot: starts the real window on a display (Xvfb in scripts/screenshot.sh), in a
// scratch program folder with a few ROM names to show, and saves a capture of the screen area
// the window covers.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/program_windows.h"

namespace {

void WriteFile(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary) << std::string(512, '\0');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kelvra-screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  kelvra::gui::ConfigureApplication();

  QTemporaryDir folder;
  const std::filesystem::path program = folder.path().toStdString();
  for (const char* name : {"Advance Wars - Dual Strike.nds", "Mario Kart DS.zip", "Metroid Prime Hunters.7z",
                           "New Super Mario Bros.nds", "Pokemon Diamond.rar", "Tetris DS.nds"}) {
    WriteFile(program / name);
  }
  std::filesystem::create_directories(program / "Trimmed");

  kelvra::gui::ProgramWindows windows{kelvra::gui::WindowEnvironment{folder.path().toStdString(), {}, {}}};
  kelvra::gui::MainWindow& form = windows.Form1();
  form.move(0, 0);
  form.show();
  form.activateWindow();
  const QString output = QString::fromLocal8Bit(argv[1]);
  int status = 1;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const QRect area = form.frameGeometry();
    const QPixmap shot = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    status = shot.save(output) ? 0 : 1;
    QApplication::quit();
  });
  timer.start(1500);
  QApplication::exec();
  return status;
}
