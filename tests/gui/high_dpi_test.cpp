// The built-in pictures on a screen of twice the pixel density: painted with twice the
// pixels, laid out at the same size.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "gui/builtin_pictures.h"
#include "gui/image_button.h"
#include "window_fixture.h"

using kelvra::test::WindowFixture;

// Forces a device pixel ratio of 2 on the whole process and checks that the built-in pictures hold
// twice the pixels each way while keeping their layout size. The pictures are measured first as
// bare pixmaps, then inside the widgets of a started window. The ratio is confirmed before
// anything else, because every later number rests on it.
class HighDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void PicturesArePaintedAtTheScreensDensity() {
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    namespace pictures = kelvra::gui::pictures;
    const struct {
      const char* name;
      QPixmap picture;
      QSize size;
    } cases[] = {
        {"Trim button", pictures::TrimButton(), QSize(pictures::kCommandButtonSize, pictures::kCommandButtonSize)},
        {"Select all", pictures::SelectAllButton(), QSize(pictures::kSmallButtonSize, pictures::kSmallButtonSize)},
        {"About picture", pictures::AboutPicture(), QSize(400, 272)},
        {"wallpaper tile", pictures::Wallpaper(), QSize(128, 128)},
    };
    for (const auto& c : cases) {
      QCOMPARE(c.picture.devicePixelRatio(), 2.0);
      QVERIFY2(c.picture.deviceIndependentSize().toSize() == c.size, c.name);
      // Here size() counts device pixels: the 400 by 272 picture must hold 800 by 544.
      QVERIFY2(c.picture.size() == c.size * 2, c.name);
    }

    WindowFixture fixture;
    fixture.Start();
    auto* trim = fixture.Find<kelvra::gui::ImageButton>("JvTransparentButton1");
    QCOMPARE(trim->sizeHint(), QSize(pictures::kCommandButtonSize + 8, pictures::kCommandButtonSize + 8));
    for (const char* name : {"Image1", "Image2", "Image3"}) {
      const QLabel* banner = kelvra::test::Find<QLabel>(fixture.Windows().Form2(), name);
      const QPixmap shown = banner->pixmap();
      QCOMPARE(shown.devicePixelRatio(), 2.0);
      // The banner is measured in layout units, so a picture laid out at its pixel count would
      // spill over the label's edge.
      QVERIFY2(banner->rect().contains(QRect(QPoint(0, 0), shown.deviceIndependentSize().toSize())), name);
    }
  }
};

int main(int argc, char** argv) {
  // Qt reads this variable while the application object is constructed, so setting it later would
  // leave the ratio unchanged.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication application(argc, argv);
  HighDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "high_dpi_test.moc"
