// The user's font size: texts that scroll or stand in a resizable area follow it, at start and
// when it changes while the windows are open; the fixed panels keep their designed pixel fonts.

#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include "window_fixture.h"

using kelvra::test::WindowFixture;

namespace {

enum class Window { Main, StatusLog, Extras, About };

// How a control's text is sized: by the application font itself, by one of the two designed
// sizes that follow it, or at a fixed designed size.
enum class Sizing { ApplicationFont, StatusLogText, OutputList, Fixed };

struct Control {
  Window window;
  const char* name;
  Sizing sizing;
  int designedPixels;  // for Fixed
  bool bold;
};

const Control kControls[] = {
    // Scrolling texts and resizable areas.
    {Window::Main, "Memo1", Sizing::ApplicationFont, 0, false},
    {Window::Main, "FileListBox1", Sizing::ApplicationFont, 0, true},
    {Window::Main, "DirectoryListBox1", Sizing::ApplicationFont, 0, false},
    {Window::Main, "DirectoryListBox2", Sizing::ApplicationFont, 0, false},
    {Window::Main, "FileListBox2", Sizing::OutputList, 0, false},
    {Window::StatusLog, "Memo1", Sizing::StatusLogText, 0, true},
    // Laid out to their pixel sizes.
    {Window::Main, "Label1", Sizing::Fixed, 16, true},
    {Window::Main, "CheckBox1", Sizing::Fixed, 13, true},
    {Window::Main, "Label5", Sizing::Fixed, 13, true},
    {Window::Main, "Label7", Sizing::Fixed, 12, true},
    {Window::Main, "RadioGroup1", Sizing::Fixed, 13, true},
    {Window::Extras, "JvTransparentButton1", Sizing::Fixed, 13, true},
    {Window::About, "Label1", Sizing::Fixed, 32, true},
};

QWidget& WindowOf(WindowFixture& fixture, Window window) {
  switch (window) {
    case Window::Main:
      return fixture.Form();
    case Window::StatusLog:
      return fixture.Windows().StatusLogForm();
    case Window::Extras:
      return fixture.Windows().Form2();
    case Window::About:
      return fixture.Windows().AboutMeForm();
  }
  return fixture.Form();
}

int ShownPixels(const QWidget& control) {
  return QFontInfo(control.font()).pixelSize();
}

void UseApplicationFont(const QFont& base, double points) {
  QFont font = base;
  font.setPointSizeF(points);
  QApplication::setFont(font);
}

}  // namespace

class FontSizeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { defaultFont_ = QApplication::font(); }
  void cleanup() { QApplication::setFont(defaultFont_); }

  void TextsFollowTheUsersFontSize_data() {
    QTest::addColumn<double>("startPoints");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("userPixels");
    QTest::addColumn<int>("statusLogPixels");
    QTest::addColumn<int>("outputListPixels");
    // 96 dots per inch: 9 points are 12 pixels, the size the windows were designed beside.
    QTest::newRow("default") << 9.0 << 9.0 << 12 << 13 << 11;
    QTest::newRow("larger") << 18.0 << 18.0 << 24 << 26 << 22;
    QTest::newRow("smaller keeps the designed sizes") << 7.0 << 7.0 << 9 << 13 << 11;
    QTest::newRow("larger at run time") << 9.0 << 18.0 << 24 << 26 << 22;
    QTest::newRow("a little larger at run time") << 9.0 << 12.0 << 16 << 17 << 15;
    QTest::newRow("back to the default at run time") << 18.0 << 9.0 << 12 << 13 << 11;
  }

  void TextsFollowTheUsersFontSize() {
    QFETCH(double, startPoints);
    QFETCH(double, points);
    QFETCH(int, userPixels);
    QFETCH(int, statusLogPixels);
    QFETCH(int, outputListPixels);
    UseApplicationFont(defaultFont_, startPoints);
    WindowFixture fixture;
    fixture.Start();
    fixture.Form().show();
    auto* statusLogText = kelvra::test::Find<QWidget>(fixture.Windows().StatusLogForm(), "Memo1");
    if (points != startPoints) {
      QCOMPARE_NE(ShownPixels(*statusLogText), statusLogPixels);
      UseApplicationFont(defaultFont_, points);
      // The change reaches the windows as a posted event.
      QTRY_COMPARE(ShownPixels(*statusLogText), statusLogPixels);
      QTRY_COMPARE(ShownPixels(*kelvra::test::Find<QWidget>(fixture.Form(), "Memo1")), userPixels);
    }
    QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), userPixels);

    for (const Control& c : kControls) {
      const QWidget* control = kelvra::test::Find<QWidget>(WindowOf(fixture, c.window), c.name);
      const QFont font = control->font();
      const QByteArray what = QByteArray(c.name) + " in window " + QByteArray::number(static_cast<int>(c.window));
      int expected = c.designedPixels;
      switch (c.sizing) {
        case Sizing::ApplicationFont:
          expected = userPixels;
          QVERIFY2(font.family() == QApplication::font().family(), what.constData());
          break;
        case Sizing::StatusLogText:
          expected = statusLogPixels;
          break;
        case Sizing::OutputList:
          expected = outputListPixels;
          break;
        case Sizing::Fixed:
          break;
      }
      if (c.sizing != Sizing::ApplicationFont) {
        // The designed family stays whatever the size.
        QVERIFY2(font.family() == QStringLiteral("Arial"), what.constData());
      }
      QVERIFY2(ShownPixels(*control) == expected,
               (what + ": " + QByteArray::number(ShownPixels(*control)) + " pixels").constData());
      QVERIFY2(font.bold() == c.bold, what.constData());
    }
  }

 private:
  QFont defaultFont_;
};

QTEST_MAIN(FontSizeTest)

#include "font_size_test.moc"
