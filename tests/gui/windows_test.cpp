// Dropped pictures, the status log views, the side windows, and closing the main window.

#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QWindow>

#include "gui/extras_window.h"
#include "gui/image_button.h"
#include "gui/status_log_window.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

// Exercises the windows after start-up: dropped pictures, the resize cursor, the log views, the
// side windows and what closing saves. DropFile() plays a file drop by sending the form a
// drag-enter and then a drop event. The position is a point near the lower edge of the target
// widget, converted to the form's coordinates, because the form receives both events and has to
// find the area below the pointer itself. Tests that look at the next start call Stop() and
// Start() on one fixture, which keeps its program folder.
void DropFile(kelvra::gui::MainWindow& form, QWidget* on, const std::string& file) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  const QPointF at = on->mapTo(&form, QPoint(on->width() / 2, on->height() - 3));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
}

}  // namespace

// Each slot works on its own fixture, so pictures copied into the program folder by one test are
// not there for the next.
class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Follows a dropped picture from the drop to its copy in the program folder, to the area that
  // shows it and on to the next start.
  void DroppedPictures() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string pictures = fixture.Dir().Folder("pictures");
    kelvra::test::WritePicture(pictures + "/Pic.Jpg", Qt::yellow, "JPG");
    kelvra::test::WritePicture(pictures + "/pic.jpeg", Qt::cyan, "JPG");
    kelvra::test::WritePicture(pictures + "/wall.BMP", Qt::magenta, "BMP");
    // Written after Start(), so the running window has not loaded it. It only matters once the
    // windows are created again below.
    kelvra::test::WritePicture(fixture.Program("background.png"), Qt::green, "PNG");

    auto* renamingPanel = Find<kelvra::gui::WallpaperWidget>(form, "RenamingPanel");
    const QColor before = kelvra::test::WallpaperColour(*renamingPanel);
    DropFile(form, renamingPanel, pictures + "/pic.jpeg");
    // The extension ".jpeg" is not taken, although the content is a good JPEG. The drop is ignored
    // without a message, as the check for no errors at the end confirms.
    QCOMPARE(kelvra::test::WallpaperColour(*renamingPanel), before);

    DropFile(form, renamingPanel, pictures + "/Pic.Jpg");
    // The copy takes its base name from the area and its extension from the dropped file in upper
    // case: "Pic.Jpg" on the renaming panel becomes "background2.JPG".
    QVERIFY(kelvra::test::Exists(fixture.Program("background2.JPG")));
    // The bytes must match, so the picture is copied as it is and not encoded again.
    QCOMPARE(kelvra::test::ReadBytes(fixture.Program("background2.JPG")),
             kelvra::test::ReadBytes(pictures + "/Pic.Jpg"));
    QVERIFY(kelvra::test::NearColour(kelvra::test::WallpaperColour(*renamingPanel), Qt::yellow));
    // Only the panel under the pointer changes. Both panels started with the same colour, which is
    // why one reference value serves for both.
    QCOMPARE(kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "TrimmingPanel")), before);

    // Anywhere else, the window's own background; the ".png" comes back at the next start.
    DropFile(form, Find<kelvra::gui::FileListBox>(form, "FileListBox1"), pictures + "/wall.BMP");
    QVERIFY(kelvra::test::Exists(fixture.Program("background.BMP")));
    // BMP stores colours without loss, so this comparison is exact, while the JPEG ones go through
    // NearColour().
    QCOMPARE(kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "ClientArea")),
             QColor(Qt::magenta));
    fixture.Stop();
    // The earlier form and panel pointers died with Stop(), so everything after this line is
    // looked up again through the fixture.
    fixture.Start();
    QCOMPARE(kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(fixture.Form(), "ClientArea")),
             QColor(Qt::green));
    QVERIFY(kelvra::test::NearColour(
        kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(fixture.Form(), "RenamingPanel")),
        Qt::yellow));
    QVERIFY(fixture.errors.empty());
  }

  // The program folder already holds "background.jpg" when "X.JPG" is dropped. The new content
  // must go into the file with the existing name; a second file "background.JPG" would leave two
  // pictures competing at the next start.
  void DroppedPictureReplacesOneNamedInAnotherCase() {
    WindowFixture fixture;
    kelvra::test::WritePicture(fixture.Program("background.jpg"), Qt::red, "JPG");
    fixture.Start();
    const std::string pictures = fixture.Dir().Folder("pictures");
    kelvra::test::WritePicture(pictures + "/X.JPG", Qt::blue, "JPG");
    DropFile(fixture.Form(), Find<kelvra::gui::FileListBox>(fixture.Form(), "FileListBox1"), pictures + "/X.JPG");
    QVERIFY(fixture.errors.empty());
    QCOMPARE(kelvra::test::ReadBytes(fixture.Program("background.jpg")), kelvra::test::ReadBytes(pictures + "/X.JPG"));
    QVERIFY(!kelvra::test::Exists(fixture.Program("background.JPG")));
    // The next start shows the dropped picture.
    fixture.Stop();
    fixture.Start();
    QVERIFY(kelvra::test::NearColour(
        kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(fixture.Form(), "ClientArea")), Qt::blue));
  }

  void ResizeArrowShowsOnlyOnTheFrameEdge() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    // The window has to be on the screen: windowHandle() is null before the native window exists,
    // and the mouse moves below are sent to it.
    QVERIFY(fixture.ShowAndActivate());
    QWindow* window = form.windowHandle();
    QVERIFY(window != nullptr);
    auto* list = Find<QWidget>(form, "FileListBox1");
    auto* title = Find<QWidget>(form, "JvGradientCaption1");
    // Points in window coordinates: left edge, right edge, bottom edge, then the top-left and
    // bottom-right corners. Both corners share one diagonal cursor.
    const struct {
      QPoint at;
      Qt::CursorShape shape;
    } edges[] = {{{1, 200}, Qt::SizeHorCursor},
                 {{form.width() - 2, 200}, Qt::SizeHorCursor},
                 {{300, form.height() - 1}, Qt::SizeVerCursor},
                 {{1, 1}, Qt::SizeFDiagCursor},
                 {{form.width() - 1, form.height() - 1}, Qt::SizeFDiagCursor}};
    for (const auto& edge : edges) {
      QTest::mouseMove(window, edge.at);
      QCOMPARE(form.cursor().shape(), edge.shape);
      // Leaving the edge, over a list or the title bar, gives the arrow back.
      for (QWidget* inside : {list, title}) {
        QTest::mouseMove(window, inside->mapTo(&form, inside->rect().center()));
        QCOMPARE(inside->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        // Goes back to the edge so that the next widget is also entered with a resize cursor set,
        // not with the arrow the last step restored.
        QTest::mouseMove(window, edge.at);
      }
    }
  }

  void CaptionsAreExactlyTheDesignedOnes() {
    kelvra::gui::ConfigureApplication();
    // No display name of its own: the window system would append it to every caption.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    // Qt falls back to the application name when no display name is set. Reading "probe" here
    // therefore proves that ConfigureApplication() set none. The second call follows because the
    // first one's application name was just replaced.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    kelvra::gui::ConfigureApplication();
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::ProgramWindows& windows = fixture.Windows();
    const std::pair<QWidget*, QString> captions[] = {
        {&windows.Form1(), QStringLiteral("Kelvra v0.11")},
        {&windows.StatusLogForm(), QStringLiteral("Status Log")},
        {&windows.Form2(), QStringLiteral("Recommended websites")},
        {&windows.AboutMeForm(), QStringLiteral("About Kelvra")},
    };
    for (const auto& [window, caption] : captions) {
      // The caption is read from the native window, which exists only once the widget has been
      // shown.
      window->show();
      QVERIFY(window->windowHandle() != nullptr);
      QCOMPARE(window->windowHandle()->title(), caption);
    }
  }

  void StatusLogWindowOpensAtTheNewestLine() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    for (int i = 0; i < 300; ++i) {
      form.State().StatusLog.AppendLogLine("line " + std::to_string(i));
    }
    Find<QAbstractButton>(form, "SpeedButton3")->click();
    kelvra::gui::StatusLogWindow& statusLog = fixture.Windows().StatusLogForm();
    // The QTRY macros keep the event loop running until the condition holds or time runs out, so
    // opening and scrolling may finish after the click returns.
    QTRY_VERIFY(statusLog.isVisible());
    QScrollBar* bar = statusLog.LogText()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(statusLog.LogText()->textCursor().block().text(), QStringLiteral("line 299"));
  }

  void EscClosesTheSideWindows() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::ProgramWindows& windows = fixture.Windows();
    // The list type is spelled out because the three pointers have different classes and no common
    // type could be deduced from them.
    for (QWidget* side :
         std::initializer_list<QWidget*>{&windows.StatusLogForm(), &windows.Form2(), &windows.AboutMeForm()}) {
      side->show();
      // An ordinary key comes first, to show that it is Esc that closes the window and not just
      // any key press.
      QTest::keyClick(side, Qt::Key_A);
      QVERIFY(side->isVisible());
      QTest::keyClick(side, Qt::Key_Escape);
      QVERIFY2(!side->isVisible(), qPrintable(side->objectName()));
    }
    QVERIFY(!windows.Form1().Runs().Busy());
  }

  void DroppedFileThatIsNoPicture() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    // The extension is an accepted one, so the file gets as far as being read as a picture. That
    // is why a message is expected here, unlike for the ignored ".jpeg" in DroppedPictures.
    const std::string bad = fixture.Dir().Path() + "/broken.png";
    kelvra::test::WriteText(bad, "not a picture at all");
    const QColor before = kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "TrimmingPanel"));
    DropFile(form, Find<kelvra::gui::WallpaperWidget>(form, "TrimmingPanel"), bad);
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QCOMPARE(kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "TrimmingPanel")), before);
  }

  void LogViewDoubleClickClears() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    Find<QAbstractButton>(form, "SpeedButton3")->click();  // publishes the start-up lines
    form.ShowLogView();
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    // Mouse events for a scrolling text view go to its viewport, not to the view itself.
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QVERIFY(logView->toPlainText().isEmpty());
    // The double click empties the log behind the view as well, so the old lines cannot come back
    // with the next one added.
    QCOMPARE(form.State().StatusLog.Count(), std::size_t{0});
    // The status-log window keeps its copy; an empty view stays empty.
    QVERIFY(fixture.Windows().StatusLogForm().LogText()->toPlainText().contains("Kelvra 2.0 initialized and ready"));
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QVERIFY(logView->toPlainText().isEmpty());
    form.State().StatusLog.AppendLogLine("after the clear");
    QCOMPARE(fixture.LogLines(), std::vector<std::string>{"after the clear"});
    // Text typed into the status-log window goes at the next publish.
    fixture.Windows().StatusLogForm().LogText()->setPlainText("typed by the user");
    // Publishing replaces the whole text of the window, so only the line added after the clear is
    // left.
    Find<QAbstractButton>(form, "SpeedButton3")->click();
    QCOMPARE(fixture.Windows().StatusLogForm().LogText()->toPlainText(), QStringLiteral("after the clear"));
  }

  void ExtrasAndAbout() {
    WindowFixture fixture;
    // Only the second link is stored. Site2 is sites[1], as the array counts from 0, and sites[0]
    // must keep its default.
    fixture.WriteSettings("[LINKS]\nSite2=https://example.org/ds/\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    kelvra::gui::ExtrasWindow& extras = fixture.Windows().Form2();
    Find<QAbstractButton>(form, "JvTransparentButton4")->click();
    QVERIFY(extras.isVisible());
    Find<QAbstractButton>(form, "JvTransparentButton4")->click();
    QCOMPARE(QApplication::topLevelWidgets().count(&extras), 1);
    QCOMPARE(extras.size(), QSize(584, 246));

    // This JvTransparentButton2 belongs to the extras window; the main window has another button
    // of that name. The About window it opens must stay open when the extras window closes.
    extras.findChild<kelvra::gui::ImageButton*>("JvTransparentButton2")->click();
    QVERIFY(fixture.Windows().AboutMeForm().isVisible());
    extras.close();
    QVERIFY(!extras.isVisible());
    QVERIFY(fixture.Windows().AboutMeForm().isVisible());

    // Each banner and the thread button hand their address to the browser.
    const kelvra::gui::CommunityLinks links = extras.Links();
    QCOMPARE(links.sites[1], QStringLiteral("https://example.org/ds/"));
    QCOMPARE(links.sites[0], kelvra::gui::CommunityLinks::Defaults().sites[0]);
    QCOMPARE(extras.findChild<kelvra::gui::LinkPicture*>("Image2")->toolTip(),
             QStringLiteral("example.org/ds: click here to go to its home page"));
    for (const char* name : {"Image1", "Image2", "Image3"}) {
      auto* image = extras.findChild<kelvra::gui::LinkPicture*>(name);
      QVERIFY(image != nullptr);
      QTest::mouseClick(image, Qt::LeftButton);
    }
    extras.findChild<kelvra::gui::ImageButton*>("JvTransparentButton1")->click();
    // Addresses are recorded in the order of the clicks: the three banners, then the thread
    // button. The fixture answers for the browser, so none is opened.
    QCOMPARE(fixture.openedAddresses,
             std::vector<QString>({links.sites[0], links.sites[1], links.sites[2], links.thread}));
    QCOMPARE(extras.findChild<kelvra::gui::ImageButton*>("JvTransparentButton1")->text(),
             QStringLiteral("Click here for the Kelvra official thread"));
    QVERIFY(fixture.Windows().AboutMeForm().findChild<QLabel*>("Label2")->text() ==
            QStringLiteral("Like the software? Got a spare bit of cash? Why not donate it to me!"));
  }

  // Decides which values closing may write for each window state. A normal window saves its bounds
  // and the maximized flag, a maximized one only the flag, and a minimized one leaves the stored
  // values untouched.
  void ClosingWritesThePlacement() {
    struct Case {
      const char* name;
      Qt::WindowState state;
      bool writesBounds;
      bool writesMax;
    };
    const Case cases[] = {
        {"normal", Qt::WindowNoState, true, true},
        {"maximized", Qt::WindowMaximized, false, true},
        {"minimized", Qt::WindowMinimized, false, false},
    };
    for (const Case& c : cases) {
      WindowFixture fixture;
      // All four stored numbers differ from those set below, so each value read back shows whether
      // it was written. Top, for example, is 60 if written and 11 if kept.
      fixture.WriteSettings("[WINDOW]\nTop=11\nLeft=12\nHeight=600\nWidth=700\n");
      fixture.Start();
      kelvra::gui::MainWindow& form = fixture.Form();
      QVERIFY(fixture.ShowAndActivate());
      form.setGeometry(50, 60, 800, 640);
      form.setWindowState(c.state);
      form.close();
      // The windows are destroyed before the file is read, so whatever shutdown writes is
      // included.
      fixture.Stop();
      QVERIFY2(fixture.Setting("WINDOW", "Top") == (c.writesBounds ? "60" : "11"), c.name);
      QVERIFY2(fixture.Setting("WINDOW", "Left") == (c.writesBounds ? "50" : "12"), c.name);
      QVERIFY2(fixture.Setting("WINDOW", "Height") == (c.writesBounds ? "640" : "600"), c.name);
      QVERIFY2(fixture.Setting("WINDOW", "Width") == (c.writesBounds ? "800" : "700"), c.name);
      // The settings start without "Max", so the empty text means that a minimized window did not
      // write it at all; 0 would mean it had.
      const std::string max = c.writesMax ? (c.state == Qt::WindowMaximized ? "1" : "0") : "";
      QVERIFY2(fixture.Setting("WINDOW", "Max") == max, c.name);
    }
  }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
