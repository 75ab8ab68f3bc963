/*
 * Runs the real windows against a temporary program folder and gives tests access to their files
 * and log. Files are prepared first, then Start() creates the windows with callbacks that record
 * messages and addresses. Form(), Windows() and LogLines() use those windows, so they may be
 * called only between Start() and Stop().
 */
#include "window_fixture.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include "state/ini_file.h"
#include "support/rom_builder.h"

namespace kelvra::test {

WindowFixture::WindowFixture() : programFolder_(dir_.Folder("program")) {}

WindowFixture::~WindowFixture() {
  Stop();
}

void WindowFixture::Start() {
  gui::WindowEnvironment environment;
  environment.programFolder = programFolder_;
  // The callbacks hold a pointer to this fixture, so the windows must not outlive it.
  environment.showError = [this](const QString& text) { errors.push_back(text); };
  environment.openAddress = [this](const QString& address) {
    openedAddresses.push_back(address);
    return browserAvailable;
  };
  windows_ = std::make_unique<gui::ProgramWindows>(std::move(environment));
}

bool WindowFixture::ShowAndActivate() {
  Form().show();
  Form().activateWindow();
  return QTest::qWaitForWindowActive(&Form());
}

// Does nothing when no windows exist, so the destructor may call it after a test already has.
void WindowFixture::Stop() {
  windows_.reset();
}

std::string WindowFixture::SettingsText() const {
  return Exists(Program("KELVRA2.INI")) ? ReadText(Program("KELVRA2.INI")) : std::string();
}

// Reads the file anew, so changes since the last call are seen.
std::string WindowFixture::Setting(const char* section, const char* key) const {
  return IniFile(Program("KELVRA2.INI")).ReadString(section, key, "");
}

void WindowFixture::WriteSettings(const std::string& text) const {
  WriteText(Program("KELVRA2.INI"), text);
}

std::vector<std::string> WindowFixture::LogLines() const {
  return test::Find<gui::LogView>(windows_->Form1(), "Memo1")->Lines();
}

void WritePicture(const std::string& path, const QColor& colour, const char* format) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(colour);
  if (!image.save(QString::fromStdString(path), format)) {
    throw std::runtime_error("cannot write picture " + path);
  }
}

QColor WallpaperColour(const gui::WallpaperWidget& area) {
  // One pixel is enough because the test pictures have a single colour.
  return area.Wallpaper().toImage().pixelColor(0, 0);
}

}  // namespace kelvra::test

namespace kelvra::test {

bool NearColour(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

}  // namespace kelvra::test
