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
  form1_ = std::make_unique<TForm1>(*environment_);
  // The side windows stay hidden until a command shows them.
  form2_ = std::make_unique<TForm2>(*environment_, CommunityLinks::FromSettings(form1_->Settings()));
  statusLogForm_ = std::make_unique<TStatusLogForm>();
  aboutMeForm_ = std::make_unique<TAboutMeForm>();
  form2_->SetAboutWindow(aboutMeForm_.get());
  form1_->SetSideWindows(form2_.get(), statusLogForm_.get());
}

ProgramWindows::~ProgramWindows() {
  // The main window goes first: its shutdown runs while the others still exist.
  form1_.reset();
}

}  // namespace kelvra::gui
