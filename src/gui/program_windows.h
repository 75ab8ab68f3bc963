#pragma once

#include <memory>

#include "gui/about_window.h"
#include "gui/extras_window.h"
#include "gui/main_window.h"
#include "gui/status_log_window.h"
#include "gui/window_environment.h"

namespace kelvra::gui {

inline constexpr const char* kApplicationTitle = "Kelvra (NDS Rom Trimmer)";

// What the program's entry sets up before the windows exist: name, title and style. The title
// is not made the application's display name, as window systems append that to every caption.
void ConfigureApplication();

// The program's four windows: the main window (created first, which runs the start-up
// sequence), then, hidden, the extras, status-log and About windows. Destroying this runs
// the main window's shutdown.
class ProgramWindows {
 public:
  explicit ProgramWindows(WindowEnvironment environment);
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

  // Named as the windows were designed (Form1 is the main window).
  [[nodiscard]] MainWindow& Form1() { return *mainWindow_; }
  [[nodiscard]] ExtrasWindow& Form2() { return *extrasWindow_; }
  [[nodiscard]] StatusLogWindow& StatusLogForm() { return *statusLogWindow_; }
  [[nodiscard]] AboutWindow& AboutMeForm() { return *aboutWindow_; }
  [[nodiscard]] const WindowEnvironment& Environment() const { return *environment_; }

 private:
  std::unique_ptr<WindowEnvironment> environment_;
  std::unique_ptr<MainWindow> mainWindow_;
  std::unique_ptr<ExtrasWindow> extrasWindow_;
  std::unique_ptr<StatusLogWindow> statusLogWindow_;
  std::unique_ptr<AboutWindow> aboutWindow_;
};

}  // namespace kelvra::gui
