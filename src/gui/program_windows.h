#pragma once

#include <memory>

#include "gui/about_form.h"
#include "gui/extras_form.h"
#include "gui/main_form.h"
#include "gui/status_log_form.h"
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

  [[nodiscard]] TForm1& Form1() { return *form1_; }
  [[nodiscard]] TForm2& Form2() { return *form2_; }
  [[nodiscard]] TStatusLogForm& StatusLogForm() { return *statusLogForm_; }
  [[nodiscard]] TAboutMeForm& AboutMeForm() { return *aboutMeForm_; }
  [[nodiscard]] const WindowEnvironment& Environment() const { return *environment_; }

 private:
  std::unique_ptr<WindowEnvironment> environment_;
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TStatusLogForm> statusLogForm_;
  std::unique_ptr<TAboutMeForm> aboutMeForm_;
};

}  // namespace kelvra::gui
