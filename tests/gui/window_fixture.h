#pragma once
// The real windows in a temporary program folder, with message boxes and the browser
// answered by the test.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

// The window's own kinds of control, which the tests find by name.
#include "gui/directory_list_box.h"
#include "gui/drive_combo_box.h"
#include "gui/file_list_box.h"
#include "gui/image_button.h"
#include "gui/log_view.h"
#include "gui/program_windows.h"
#include "gui/radio_group.h"
#include "support/temp_dir.h"

namespace kelvra::test {

// The control of `window` that carries the object name `name` (the name the window was
// designed with); a missing or differently typed control fails the test with its name.
template <typename T>
[[nodiscard]] T* Find(QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) {
    throw std::logic_error(std::string("no control named ") + name);
  }
  return control;
}

class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();
  WindowFixture(const WindowFixture&) = delete;
  WindowFixture& operator=(const WindowFixture&) = delete;

  // Creates the four windows (the main window's start-up runs).
  void Start();
  // Shows the main window and waits until it is active: from then on option changes are saved.
  [[nodiscard]] bool ShowAndActivate();
  // Destroys the windows (the main window's shutdown runs).
  void Stop();

  [[nodiscard]] gui::MainWindow& Form() { return windows_->Form1(); }
  [[nodiscard]] gui::ProgramWindows& Windows() { return *windows_; }
  template <typename T>
  [[nodiscard]] T* Find(const char* name) {
    return test::Find<T>(Form(), name);
  }

  [[nodiscard]] const std::string& ProgramFolder() const { return programFolder_; }
  [[nodiscard]] std::string Program(const std::string& name) const { return programFolder_ + "/" + name; }
  [[nodiscard]] TempDir& Dir() { return dir_; }

  // The settings file's text, and one value of it ("" when missing).
  [[nodiscard]] std::string SettingsText() const;
  [[nodiscard]] std::string Setting(const char* section, const char* key) const;
  void WriteSettings(const std::string& text) const;

  // The main window's log view and the status log itself.
  [[nodiscard]] std::vector<std::string> LogLines() const;

  std::vector<QString> errors;           // texts of the message boxes shown
  std::vector<QString> openedAddresses;  // addresses handed to the browser
  bool browserAvailable = true;          // whether the browser opens them

 private:
  TempDir dir_;
  std::string programFolder_;
  std::unique_ptr<gui::ProgramWindows> windows_;
};

// A picture file of one colour; the format follows the extension given.
void WritePicture(const std::string& path, const QColor& colour, const char* format);
// The colour at the top-left corner of a wallpaper.
QColor WallpaperColour(const gui::WallpaperWidget& area);

}  // namespace kelvra::test

namespace kelvra::test {

// Colours equal within what JPEG compression changes.
bool NearColour(const QColor& a, const QColor& b);

}  // namespace kelvra::test
