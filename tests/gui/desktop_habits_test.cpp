// What a desktop user expects of the windows: command keys, keyboard reach of the caption
// buttons and banners, names for screen readers, a window that stays on a screen, drags that
// say what may be dropped, lists that follow the disk, a log whose clearing can be undone.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <semaphore>

#include <QAccessible>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

const char* const kDatabase = "[AAAE 0A3F SPACEGAME]\r\nRelease No=1\r\nName=A\r\n";

// A source folder with the ROMs named, the settings pointing at it, the windows started.
std::string StartWithRoms(WindowFixture& fixture, std::initializer_list<const char*> names,
                          const std::string& settings = "") {
  std::string folder = fixture.Dir().Folder("roms");
  for (const char* name : names) {
    kelvra::test::RomSpec spec;
    spec.usedSize = 0x10000;
    kelvra::test::WriteRom(std::string(folder).append("/").append(name), spec);
  }
  fixture.WriteSettings(std::string("[PATHS]\nSTART PATH=").append(folder).append("\n").append(settings));
  fixture.Start();
  return folder;
}

QStringList Shown(const QListWidget& list) {
  QStringList names;
  for (int row = 0; row < list.count(); ++row) {
    names.push_back(list.item(row)->text());
  }
  return names;
}

QStringList SelectedNames(const QListWidget& list) {
  QStringList names;
  for (const QListWidgetItem* item : list.selectedItems()) {
    names.push_back(item->text());
  }
  names.sort();
  return names;
}

// A run the test holds until it lets it go.
struct HeldRun {
  std::atomic<bool> started{false};
  std::binary_semaphore go{0};
  bool Start(kelvra::gui::TForm1& form) {
    return form.Runs().Start(
        [this](kelvra::RunHost&) {
          started = true;
          go.acquire();
        },
        {});
  }
};

// What a screen reader would say for `widget`.
QString SpokenName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

bool InsideComboBox(const QWidget* widget) {
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

class DesktopHabitsTest : public QObject {
  Q_OBJECT

 private slots:
  void CommandKeysClickTheirButtons_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("clicked");
    QTest::newRow("Ctrl+T trims") << int(Qt::Key_T) << QStringLiteral("JvTransparentButton1") << false << true;
    QTest::newRow("Ctrl+R renames") << int(Qt::Key_R) << QStringLiteral("JvTransparentButton2") << true << true;
    QTest::newRow("Ctrl+R without a database does nothing")
        << int(Qt::Key_R) << QStringLiteral("JvTransparentButton2") << false << false;
  }

  void CommandKeysClickTheirButtons() {
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(bool, database);
    QFETCH(bool, clicked);
    WindowFixture fixture;
    if (database) {
      kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    }
    StartWithRoms(fixture, {"a.nds"});
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* command = form.findChild<QAbstractButton*>(button);
    QVERIFY(command != nullptr);
    QSignalSpy clicks(command, &QAbstractButton::clicked);
    Find<QListWidget>(form, "FileListBox1")->setFocus();
    QTest::keyClick(&form, static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(clicks.count(), clicked ? 1 : 0);
    QTRY_VERIFY(!form.Runs().Busy());
    if (clicked) {
      // The command that started the run gets the focus back, as after a click.
      QTRY_COMPARE(QApplication::focusWidget(), command);
    }
  }

  void EscCancelsARun() {
    WindowFixture fixture;
    StartWithRoms(fixture, {});
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QTest::keyClick(&form, Qt::Key_Escape);  // no run: nothing to cancel, the window stays
    QVERIFY(form.isVisible());
    HeldRun run;
    QVERIFY(run.Start(form));
    QTRY_VERIFY(run.started);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.Runs().CancelRequested());
    QCOMPARE(Find<QLabel>(form, "RunStatusLabel")->text(), QStringLiteral("Cancelling…"));
    run.go.release();
    QTRY_VERIFY(!form.Runs().Busy());
  }

  void CaptionButtonsAndBannersWorkFromTheKeyboard() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    for (const char* name : {"MinimizeButton", "MaximizeButton", "CloseButton"}) {
      auto* button = Find<QAbstractButton>(form, name);
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, name);
      QVERIFY2(!SpokenName(button).isEmpty(), name);
    }
    auto* maximize = Find<QAbstractButton>(form, "MaximizeButton");
    maximize->setFocus(Qt::TabFocusReason);
    QTest::keyClick(maximize, Qt::Key_Space);
    QTRY_VERIFY(form.isMaximized());

    kelvra::gui::TForm2& extras = fixture.Windows().Form2();
    extras.ShowExtras();
    const kelvra::gui::CommunityLinks links = extras.Links();
    const char* const banners[] = {"Image1", "Image2", "Image3"};
    for (std::size_t i = 0; i < 3; ++i) {
      auto* banner = Find<kelvra::gui::LinkPicture>(extras, banners[i]);
      QVERIFY2(banner->focusPolicy() & Qt::TabFocus, banners[i]);
      QCOMPARE(SpokenName(banner), kelvra::gui::SiteName(links.sites[i]));
    }
    QTest::keyClick(Find<QWidget>(extras, "Image1"), Qt::Key_Space);
    QTest::keyClick(Find<QWidget>(extras, "Image3"), Qt::Key_Return);
    QCOMPARE(fixture.openedAddresses, std::vector<QString>({links.sites[0], links.sites[2]}));
    QVERIFY(fixture.errors.empty());

    // No browser to open the site: the user hears so.
    fixture.browserAvailable = false;
    QTest::keyClick(Find<QWidget>(extras, "Image2"), Qt::Key_Enter);
    QCOMPARE(fixture.errors,
             std::vector<QString>({QStringLiteral("No web browser could be started to open ") + links.sites[1]}));
  }

  void EveryControlHasANameToSpeak() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::ProgramWindows& windows = fixture.Windows();
    QCOMPARE(Find<QLabel>(windows.Form1(), "Label2")->buddy(), Find<QWidget>(windows.Form1(), "CheckBox15"));
    QCOMPARE(SpokenName(Find<QWidget>(windows.Form1(), "CheckBox15")), QStringLiteral("Show log after?"));
    int checked = 0;
    for (QWidget* window : std::initializer_list<QWidget*>{&windows.Form1(), &windows.Form2(), &windows.StatusLogForm(),
                                                           &windows.AboutMeForm()}) {
      for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool operable =
            qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QComboBox*>(control) != nullptr ||
            qobject_cast<QAbstractItemView*>(control) != nullptr || qobject_cast<QPlainTextEdit*>(control) != nullptr ||
            qobject_cast<QProgressBar*>(control) != nullptr ||
            qobject_cast<kelvra::gui::LinkPicture*>(control) != nullptr;
        if (!operable || InsideComboBox(control)) {
          continue;
        }
        ++checked;
        QVERIFY2(!SpokenName(control).isEmpty(), qPrintable(window->objectName() + "/" + control->objectName()));
      }
    }
    QVERIFY(checked > 30);
  }

  void StoredPlaceOnNoScreenIsMovedOntoOne_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << QPoint(40, 30) << true;
    QTest::newRow("far right and below") << QPoint(9000, 7000) << false;
    QTest::newRow("far left and above") << QPoint(-5000, -3000) << false;
  }

  void StoredPlaceOnNoScreenIsMovedOntoOne() {
    QFETCH(QPoint, stored);
    QFETCH(bool, kept);
    WindowFixture fixture;
    fixture.WriteSettings(QStringLiteral("[WINDOW]\nTop=%1\nLeft=%2\nHeight=562\nWidth=798\n")
                              .arg(stored.y())
                              .arg(stored.x())
                              .toStdString());
    fixture.Start();
    const QRect placed = fixture.Form().frameGeometry();
    if (kept) {
      QCOMPARE(placed.topLeft(), stored);
    } else {
      QCOMPARE(placed.topLeft(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    }
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(placed));
  }

  void OnlyPicturesMayBeDropped_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ROM") << QStringLiteral("Game.nds") << false;
    QTest::newRow("archive") << QStringLiteral("Game.7z") << false;
    QTest::newRow("picture") << QStringLiteral("wall.png") << true;
    QTest::newRow("picture in capitals") << QStringLiteral("WALL.JPG") << true;
  }

  void OnlyPicturesMayBeDropped() {
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    WindowFixture fixture;
    const std::string folder = StartWithRoms(fixture, {});
    kelvra::test::WriteText(folder + "/" + file.toStdString(), "x");
    kelvra::gui::TForm1& form = fixture.Form();
    QWidget* list = Find<QWidget>(form, "FileListBox1");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder) + "/" + file)});
    const QPoint at = list->mapTo(&form, list->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&form, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
  }

  void FileListsFollowChangesMadeOutside() {
    WindowFixture fixture;
    const std::string folder = StartWithRoms(fixture, {"a.nds", "b.nds"});
    kelvra::gui::TForm1& form = fixture.Form();
    auto* list = Find<QListWidget>(form, "FileListBox1");
    QCOMPARE(Shown(*list), QStringList({"a.nds", "b.nds"}));
    list->item(1)->setSelected(true);
    list->setCurrentRow(1, QItemSelectionModel::NoUpdate);

    kelvra::test::WriteText(folder + "/c.nds", "x");
    kelvra::test::WriteText(folder + "/skipped.txt", "x");
    QTRY_COMPARE(Shown(*list), QStringList({"a.nds", "b.nds", "c.nds"}));
    QCOMPARE(SelectedNames(*list), QStringList({"b.nds"}));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("b.nds"));

    std::filesystem::remove(folder + "/a.nds");
    QTRY_COMPARE(Shown(*list), QStringList({"b.nds", "c.nds"}));
    QCOMPARE(SelectedNames(*list), QStringList({"b.nds"}));
    // The output list shows the same folder here and follows it too.
    QTRY_VERIFY(Shown(*Find<QListWidget>(form, "FileListBox2")).contains("skipped.txt"));
  }

  void ClearedLogComesBackWithCtrlZ() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    form.ShowLogView();
    const std::vector<std::string> before = fixture.LogLines();
    QVERIFY(!before.empty());
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QVERIFY(fixture.LogLines().empty());
    form.State().StatusLog.AppendLogLine("after the clear");

    QTest::keyClick(logView, Qt::Key_Z, Qt::ControlModifier);
    std::vector<std::string> expected = before;
    expected.emplace_back("after the clear");
    QCOMPARE(fixture.LogLines(), expected);
    QCOMPARE(form.State().StatusLog.Lines(), expected);
    // Once only: a second undo changes nothing, and a double-click on an empty log keeps what
    // the last real clear took.
    QTest::keyClick(logView, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.LogLines(), expected);
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QTest::keyClick(logView, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form.State().StatusLog.Lines(), expected);
  }

  void LogViewFollowsNewLinesOnlyFromTheBottom() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    form.resize(800, 562);
    form.show();
    form.ShowLogView();
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    QScrollBar* bar = logView->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
      form.State().StatusLog.AppendLogLine("line " + std::to_string(i));
    }
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(3);  // the user reads further up
    form.State().StatusLog.AppendLogLine("while reading");
    QCOMPARE(bar->value(), 3);
    bar->setValue(bar->maximum());
    const int end = bar->maximum();
    for (int i = 0; i < 20; ++i) {
      form.State().StatusLog.AppendLogLine("more " + std::to_string(i));
    }
    QVERIFY(bar->maximum() > end);
    QCOMPARE(bar->value(), bar->maximum());
  }
};

QTEST_MAIN(DesktopHabitsTest)
#include "desktop_habits_test.moc"
