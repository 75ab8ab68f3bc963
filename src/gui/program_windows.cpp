#include "gui/program_windows.h"

#include <QApplication>
#include <QStyleFactory>

namespace kelvra::gui {

void ConfigureApplication() {
  QApplication::setApplicationName(QStringLiteral("Kelvra"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

ProgramWindows::ProgramWindows(WindowEnvironment environment)
    : environment_(std::make_unique<WindowEnvironment>(std::move(environment))) {
  mainWindow_ = std::make_unique<MainWindow>(*environment_);
  // The side windows stay hidden until a command shows them.
  extrasWindow_ = std::make_unique<ExtrasWindow>(*environment_, CommunityLinks::FromSettings(mainWindow_->Settings()));
  statusLogWindow_ = std::make_unique<StatusLogWindow>();
  aboutWindow_ = std::make_unique<AboutWindow>();
  extrasWindow_->SetAboutWindow(aboutWindow_.get());
  mainWindow_->SetSideWindows(extrasWindow_.get(), statusLogWindow_.get());
}

ProgramWindows::~ProgramWindows() {
  // The main window goes first: its shutdown runs while the others still exist.
  mainWindow_.reset();
}

}  // namespace kelvra::gui
