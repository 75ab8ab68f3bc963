// What a desktop user expects of the windows: command keys, keyboard reach of the caption
// buttons and banners, names for screen readers, a window that stays on a screen, drags that
// say what may be dropped, lists and folder trees that follow the disk, a log whose clearing can be undone.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <semaphore>
#include <thread>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gui/directory_list_box.h"
#include "gui/folder_watch.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

// One release in INI form, written as NDSRELS.INI before the windows start. The two Ctrl+R rows
// press the same key for the same button and differ only in whether this text is there, so a click
// in one and none in the other comes down to the database.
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

// Rows come back in the order shown, so comparing with a literal list checks the sorting as well
// as the content.
QStringList Shown(const QListWidget& list) {
  QStringList names;
  for (int row = 0; row < list.count(); ++row) {
    names.push_back(list.item(row)->text());
  }
  return names;
}

// Sorted because selectedItems() promises no particular order; without it a comparison of several
// names could fail by chance.
QStringList SelectedNames(const QListWidget& list) {
  QStringList names;
  for (const QListWidgetItem* item : list.selectedItems()) {
    names.push_back(item->text());
  }
  names.sort();
  return names;
}

// The subfolders a folder tree shows below its folder.
QStringList ShownSubfolders(const kelvra::gui::DirectoryListBox& tree) {
  // The tree's first rows are the chain of folders leading down to and including its own, one row
  // each; the subfolders come after them. With a chain of four folders, rows 0 to 3 are dropped
  // and row 4 is the first subfolder. No subfolders gives an empty list.
  return Shown(tree).mid(static_cast<qsizetype>(kelvra::gui::FolderChain(tree.Directory()).size()));
}

// A run the test holds until it lets it go.
struct HeldRun {
  std::atomic<bool> started{false};
  std::binary_semaphore go{0};
  bool Start(kelvra::gui::MainWindow& form) {
    return form.Runs().Start(
        [this](kelvra::RunHost&) {
          // Set before blocking, so a test that sees it true knows the run is in progress and will
          // stay so until released.
          started = true;
          go.acquire();
        },
        {});
  }
};

// What a screen reader would say for `widget`.
QString SpokenName(QWidget* widget) {
  // A widget without an accessible interface gives an empty string, so the callers' isEmpty()
  // checks fail for it just as for a control without a name.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The walk begins at the parent, so a combo box itself gives false while its inner parts, such as
// the popup's list, give true.
bool InsideComboBox(const QWidget* widget) {
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Qt Test runs the private slots one by one; a slot ending in _data is no test but fills the table
// of rows for the test it is named after, which then runs once per row. Apart from the busy-folder
// test, which needs just a bare tree, each test builds its own WindowFixture, so settings, folders
// and log do not carry over from one to the next.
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
      // Has to come before StartWithRoms, which writes the settings and starts the windows in one
      // go.
      kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    }
    StartWithRoms(fixture, {"a.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* command = form.findChild<QAbstractButton*>(button);
    QVERIFY(command != nullptr);
    QSignalSpy clicks(command, &QAbstractButton::clicked);
    // Puts the focus somewhere other than the button, so the focus check at the end can only pass
    // if the command itself moved it there.
    Find<QListWidget>(form, "FileListBox1")->setFocus();
    QTest::keyClick(&form, static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(clicks.count(), clicked ? 1 : 0);
    // The click may have started a run; it must be over before the focus is judged and before the
    // fixture is torn down. Where nothing was started this passes at once.
    QTRY_VERIFY(!form.Runs().Busy());
    if (clicked) {
      // The command that started the run gets the focus back, as after a click.
      QTRY_COMPARE(QApplication::focusWidget(), command);
    }
  }

  void EscCancelsARun() {
    WindowFixture fixture;
    StartWithRoms(fixture, {});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QTest::keyClick(&form, Qt::Key_Escape);  // no run: nothing to cancel, the window stays
    QVERIFY(form.isVisible());
    HeldRun run;
    QVERIFY(run.Start(form));
    // Esc is pressed only once the run is known to be under way, so it cannot fall into the moment
    // before the run begins.
    QTRY_VERIFY(run.started);
    QTest::keyClick(&form, Qt::Key_Escape);
    // Checked while the run is still held. HeldRun takes no notice of a cancel request, so the run
    // stays busy and the label keeps its cancelling text until the release below.
    QVERIFY(form.Runs().CancelRequested());
    QCOMPARE(Find<QLabel>(form, "RunStatusLabel")->text(), QStringLiteral("Cancelling…"));
    run.go.release();
    QTRY_VERIFY(!form.Runs().Busy());
  }

  void CaptionButtonsAndBannersWorkFromTheKeyboard() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    for (const char* name : {"MinimizeButton", "MaximizeButton", "CloseButton"}) {
      auto* button = Find<QAbstractButton>(form, name);
      // A bit test rather than a comparison, because policies such as Qt::StrongFocus contain the
      // Tab bit along with others.
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, name);
      QVERIFY2(!SpokenName(button).isEmpty(), name);
    }
    auto* maximize = Find<QAbstractButton>(form, "MaximizeButton");
    maximize->setFocus(Qt::TabFocusReason);
    QTest::keyClick(maximize, Qt::Key_Space);
    // Retried, since the window system may carry out a maximize only after the key event has been
    // handled.
    QTRY_VERIFY(form.isMaximized());

    kelvra::gui::ExtrasWindow& extras = fixture.Windows().Form2();
    extras.ShowExtras();
    const kelvra::gui::CommunityLinks links = extras.Links();
    const char* const banners[] = {"Image1", "Image2", "Image3"};
    for (std::size_t i = 0; i < 3; ++i) {
      auto* banner = Find<kelvra::gui::LinkPicture>(extras, banners[i]);
      QVERIFY2(banner->focusPolicy() & Qt::TabFocus, banners[i]);
      QCOMPARE(SpokenName(banner), kelvra::gui::SiteName(links.sites[i]));
    }
    // Space and Return here and the keypad's Enter further down cover the three keys that work a
    // banner. Using the first and third banners, and comparing the addresses in order, also shows
    // that each opens its own site: Image1 gives sites[0] and Image3 gives sites[2].
    QTest::keyClick(Find<QWidget>(extras, "Image1"), Qt::Key_Space);
    QTest::keyClick(Find<QWidget>(extras, "Image3"), Qt::Key_Return);
    QCOMPARE(fixture.openedAddresses, std::vector<QString>({links.sites[0], links.sites[2]}));
    // Establishes that opening the two sites reported nothing, so the single message expected
    // below can only come from the third banner.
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
    // A label's buddy link is one of the places Qt takes a control's accessible name from, so both
    // the link and the words that come out of it are checked.
    QCOMPARE(Find<QLabel>(windows.Form1(), "Label2")->buddy(), Find<QWidget>(windows.Form1(), "CheckBox15"));
    QCOMPARE(SpokenName(Find<QWidget>(windows.Form1(), "CheckBox15")), QStringLiteral("Show log after?"));
    int checked = 0;
    for (QWidget* window : std::initializer_list<QWidget*>{&windows.Form1(), &windows.Form2(), &windows.StatusLogForm(),
                                                           &windows.AboutMeForm()}) {
      for (QWidget* control : window->findChildren<QWidget*>()) {
        // Decides by type what a user can operate or read a value from; plain labels and
        // containers are passed over. QAbstractItemView takes in the file lists and folder trees,
        // which are list widgets. A new kind of control that derives from none of these must be
        // added here, or the test will not look at it.
        const bool operable =
            qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QComboBox*>(control) != nullptr ||
            qobject_cast<QAbstractItemView*>(control) != nullptr || qobject_cast<QPlainTextEdit*>(control) != nullptr ||
            qobject_cast<QProgressBar*>(control) != nullptr ||
            qobject_cast<kelvra::gui::LinkPicture*>(control) != nullptr;
        // The parts inside a combo box are skipped because the combo box is checked as a whole.
        if (!operable || InsideComboBox(control)) {
          continue;
        }
        ++checked;
        QVERIFY2(!SpokenName(control).isEmpty(), qPrintable(window->objectName() + "/" + control->objectName()));
      }
    }
    // Keeps the test from passing without having looked at anything: if the search for children
    // found too little, the loop would raise no failure by itself. At least 31 controls must have
    // been checked.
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
    // The place is stored as Top and Left, so y fills the first marker and x the second:
    // QPoint(9000, 7000) becomes Top=7000 and Left=9000. The settings have to be written before
    // Start(), where the stored place is applied.
    fixture.WriteSettings(QStringLiteral("[WINDOW]\nTop=%1\nLeft=%2\nHeight=562\nWidth=798\n")
                              .arg(stored.y())
                              .arg(stored.x())
                              .toStdString());
    fixture.Start();
    const QRect placed = fixture.Form().frameGeometry();
    if (kept) {
      QCOMPARE(placed.topLeft(), stored);
    } else {
      // A place off the screen is not merely pulled in to the nearest edge: the window's frame
      // goes to the top left of the primary screen's available area, which leaves out taskbars and
      // the like.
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
    // The file really exists but holds just "x", so a picture row is accepted without its content
    // being a readable picture.
    kelvra::test::WriteText(folder + "/" + file.toStdString(), "x");
    kelvra::gui::MainWindow& form = fixture.Form();
    QWidget* list = Find<QWidget>(form, "FileListBox1");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder) + "/" + file)});
    // The event is sent to the form, so its position has to be in the form's coordinates; the
    // centre of the list is mapped over.
    const QPoint at = list->mapTo(&form, list->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts the event off as refused, so an accepted result can only come from the window's own
    // handling. sendEvent() delivers it before returning, which lets the next line read the
    // answer. The event keeps a pointer to `data`, which therefore has to outlive it.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&form, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
  }

  void FileListsFollowChangesMadeOutside() {
    WindowFixture fixture;
    const std::string folder = StartWithRoms(fixture, {"a.nds", "b.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    auto* list = Find<QListWidget>(form, "FileListBox1");
    QCOMPARE(Shown(*list), QStringList({"a.nds", "b.nds"}));
    list->item(1)->setSelected(true);
    // NoUpdate moves the current row without touching the selection. The list keeps the two apart,
    // so each is checked after the refresh.
    list->setCurrentRow(1, QItemSelectionModel::NoUpdate);

    kelvra::test::WriteText(folder + "/c.nds", "x");
    kelvra::test::WriteText(folder + "/skipped.txt", "x");
    // Retried because a change on disk reaches the list only after a delay. The .txt file is
    // written along with the .nds file to show that the source list leaves it out; the output list
    // is expected to show it at the end.
    QTRY_COMPARE(Shown(*list), QStringList({"a.nds", "b.nds", "c.nds"}));
    QCOMPARE(SelectedNames(*list), QStringList({"b.nds"}));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("b.nds"));

    std::filesystem::remove(folder + "/a.nds");
    // With a.nds gone, b.nds moves from row 1 to row 0. That it is still the selected one shows
    // that the selection is restored by name and not by row number.
    QTRY_COMPARE(Shown(*list), QStringList({"b.nds", "c.nds"}));
    QCOMPARE(SelectedNames(*list), QStringList({"b.nds"}));
    // The output list shows the same folder here and follows it too.
    QTRY_VERIFY(Shown(*Find<QListWidget>(form, "FileListBox2")).contains("skipped.txt"));
  }

  void FolderTreesFollowSubfoldersMadeOutside() {
    WindowFixture fixture;
    fixture.Dir().Folder("roms/Alpha");
    const std::string roms = StartWithRoms(fixture, {"a.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    auto* tree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1");
    auto* list = Find<QListWidget>(form, "FileListBox1");
    list->item(0)->setSelected(true);
    QCOMPARE(ShownSubfolders(*tree), QStringList({"Alpha"}));
    // Counts the tree's Changed signals over the steps below. Following the disk is not the user
    // opening a folder, so the count must still be 0 at the end.
    QSignalSpy moved(tree, &kelvra::gui::DirectoryListBox::Changed);

    // The steps build on one another, so their order matters: Alpha and beta, then Alpha renamed
    // to gamma, then beta removed, then delta added, which leaves delta and gamma. `files` is what
    // the source list must show after each step; only the last one adds a ROM.
    const struct {
      const char* change;
      std::function<void()> make;
      QStringList subfolders;
      QStringList files;
    } steps[] = {
        {"made", [&] { std::filesystem::create_directory(roms + "/beta"); }, {"Alpha", "beta"}, {"a.nds"}},
        {"renamed", [&] { std::filesystem::rename(roms + "/Alpha", roms + "/gamma"); }, {"beta", "gamma"}, {"a.nds"}},
        {"removed", [&] { std::filesystem::remove(roms + "/beta"); }, {"gamma"}, {"a.nds"}},
        {"made among new files",
         [&] {
           kelvra::test::WriteText(roms + "/b.nds", "x");
           std::filesystem::create_directory(roms + "/delta");
         },
         {"delta", "gamma"},
         {"a.nds", "b.nds"}},
    };
    for (const auto& step : steps) {
      step.make();
      QTRY_COMPARE(ShownSubfolders(*tree), step.subfolders);
      // The tree stays at its folder, and the file list keeps what the user selected.
      QVERIFY2(tree->Directory() == roms, step.change);
      QCOMPARE(tree->currentItem()->text(), QStringLiteral("roms"));
      // The file list gets a wait of its own, since it need not refresh at the same moment as the
      // tree.
      QTRY_COMPARE(Shown(*list), step.files);
      QCOMPARE(SelectedNames(*list), QStringList({"a.nds"}));
    }
    QCOMPARE(moved.count(), 0);

    // A subfolder the user has moved the highlight to keeps it.
    tree->setCurrentRow(tree->count() - 1);
    // The last row is gamma because the subfolders are sorted. Adding epsilon pushes gamma one row
    // down, so a highlight kept by row number would end up on the wrong folder. The tree's
    // Directory() stays at roms throughout: moving the highlight does not open a folder.
    QCOMPARE(tree->currentItem()->text(), QStringLiteral("gamma"));
    std::filesystem::create_directory(roms + "/epsilon");
    QTRY_COMPARE(ShownSubfolders(*tree), QStringList({"delta", "epsilon", "gamma"}));
    QCOMPARE(tree->currentItem()->text(), QStringLiteral("gamma"));
    QCOMPARE(tree->Directory(), roms);
  }

  void FolderTreeFollowsBelowABusyFolder() {
    // The folder above changes more often than the quiet spell lasts, for as long as it takes.
    kelvra::test::TempDir dir;
    const std::string shown = dir.Folder("shown");
    kelvra::gui::DirectoryListBox tree(QStringLiteral("tree"), QString());
    tree.StartAt(shown);
    int written = 0;
    QTimer busy;
    // Each tick writes a new file and removes the one before, so the parent folder keeps changing
    // without filling up. The first tick tries to remove "busy 0", which never existed;
    // std::filesystem::remove just returns false for that.
    QObject::connect(&busy, &QTimer::timeout, [&] {
      kelvra::test::WriteText(dir / ("busy " + std::to_string(++written)), "x");
      std::filesystem::remove(dir / ("busy " + std::to_string(written - 1)));
    });
    // Five ticks fit into one settle time, so the parent folder never stays quiet long enough for
    // a refresh that waits for silence. Only the upper limit on the wait can let the new subfolder
    // through.
    busy.start(kelvra::gui::FolderWatch::kSettleMilliseconds / 5);
    std::filesystem::create_directory(shown + "/made");
    QTRY_COMPARE_WITH_TIMEOUT(ShownSubfolders(tree), QStringList({"made"}),
                              3 * kelvra::gui::FolderWatch::kLongestWaitMilliseconds);
    // Shows that the refresh came while the disturbance was still going on, not because it had
    // stopped.
    QVERIFY(busy.isActive());
  }

  void ShownFolderGoneGivesWayToTheNearestAbove_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<QString>("gone");       // below the test folder
    QTest::addColumn<bool>("renamed");       // rather than removed
    QTest::addColumn<QString>("expected");   // the folder shown afterwards
    QTest::addColumn<QStringList>("files");  // what its file list shows
    // One flag chooses the tree, its file list and the key its folder is saved under together, so
    // a row cannot mix the source panel with the output panel.
    const auto row = [](const char* name, bool output, const char* gone, bool renamed, const char* expected,
                        const QStringList& files) {
      QTest::newRow(name) << QString::fromLatin1(output ? "DirectoryListBox2" : "DirectoryListBox1")
                          << QString::fromLatin1(output ? "FileListBox2" : "FileListBox1")
                          << QString::fromLatin1(output ? "Custom Output" : "START PATH") << QString::fromLatin1(gone)
                          << renamed << QString::fromLatin1(expected) << files;
    };
    row("source folder removed", false, "roms/deep/inner", false, "roms/deep", {"d.nds"});
    row("source folder renamed", false, "roms/deep/inner", true, "roms/deep", {"d.nds"});
    // Here the parent of the shown folder goes as well, so the tree has to climb two levels, from
    // roms/deep/inner to roms, and the list shows r.nds instead of d.nds.
    row("folder above the source renamed", false, "roms/deep", true, "roms", {"r.nds"});
  }

  void ShownFolderGoneGivesWayToTheNearestAbove() {
    QFETCH(QString, tree);
    QFETCH(QString, list);
    QFETCH(QString, savedAs);
    QFETCH(QString, gone);
    QFETCH(bool, renamed);
    QFETCH(QString, expected);
    QFETCH(QStringList, files);
    WindowFixture fixture;
    const std::string inner = fixture.Dir().Folder("roms/deep/inner");
    // Each level holds a .nds file of its own name, so the list's content tells which folder it is
    // showing. notes.txt lies in roms/deep to show that the source list still filters after the
    // move.
    for (const char* file : {"roms/r.nds", "roms/deep/d.nds", "roms/deep/notes.txt", "roms/deep/inner/i.nds"}) {
      kelvra::test::WriteText(fixture.Dir() / file, "x");
    }
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* folderTree = Find<kelvra::gui::DirectoryListBox>(form, qPrintable(tree));
    auto* fileList = Find<kelvra::gui::FileListBox>(form, qPrintable(list));
    folderTree->SetDirectory(inner);
    QCOMPARE(fileList->Directory(), inner);

    const std::string goneFolder = fixture.Dir() / gone.toStdString();
    if (renamed) {
      // The folder lives on under its new name, with all its content. The tree is expected to go
      // up to what remains of the old path, not to follow the rename.
      std::filesystem::rename(goneFolder, goneFolder + " old");
    } else {
      std::filesystem::remove_all(goneFolder);
    }
    const std::string up = fixture.Dir() / expected.toStdString();
    // Only this check waits. The list, its files and the saved setting are compared straight
    // afterwards, so they must have been brought up to date in the same go as the tree's folder.
    QTRY_COMPARE(folderTree->Directory(), up);
    // The window follows as when the user opens the folder: the list, the saved setting.
    QCOMPARE(fileList->Directory(), up);
    QCOMPARE(Shown(*fileList), files);
    QCOMPARE(fixture.Setting("PATHS", qPrintable(savedAs)), up);
    if (tree == "DirectoryListBox2") {
      QCOMPARE(Find<QLabel>(form, "Label7")->toolTip().toStdString(), up);
    }
    QVERIFY(fixture.errors.empty());
  }

  // An output folder that goes away is told in the log and gives way to the source folder, as at
  // start-up; the stored choice stays until the user picks a folder.
  void GoneOutputFolderGivesWayToTheSourceFolder_data() {
    QTest::addColumn<QString>("gone");  // below the test folder
    QTest::addColumn<bool>("renamed");  // rather than removed
    QTest::newRow("output folder removed") << "out/deep/inner" << false;
    QTest::newRow("folder above the output renamed") << "out/deep" << true;
  }

  void GoneOutputFolderGivesWayToTheSourceFolder() {
    QFETCH(QString, gone);
    QFETCH(bool, renamed);
    WindowFixture fixture;
    const std::string inner = fixture.Dir().Folder("out/deep/inner");
    kelvra::test::WriteText(inner + "/i.nds", "x");
    // The extra lines continue the [PATHS] section, so the output panel starts in `inner` and not
    // in the source folder.
    const std::string roms = StartWithRoms(fixture, {"r.nds"}, "Use Custom=1\nCustom Output=" + inner + "\n");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* outputTree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2");
    QCOMPARE(outputTree->Directory(), inner);

    const std::string goneFolder = fixture.Dir() / gone.toStdString();
    if (renamed) {
      std::filesystem::rename(goneFolder, goneFolder + " old");
    } else {
      std::filesystem::remove_all(goneFolder);
    }
    QTRY_COMPARE(outputTree->Directory(), roms);
    // The message has to be the last line in the log, and it names both the folder that was lost
    // and the one used in its place.
    QCOMPARE(fixture.LogLines().back(), "Error : Couldn't open output folder " + inner + ", using " + roms);
    QCOMPARE(Shown(*Find<kelvra::gui::FileListBox>(form, "FileListBox2")), QStringList({"r.nds"}));
    // From here two values differ on purpose: the options in force name the source folder, while
    // the settings file still holds `inner`. Writing the fallback to the file would lose the
    // user's choice.
    QCOMPARE(form.CurrentOptions().CustomOutputPath, roms);
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), roms);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), inner);
    // A run's refresh of the panel leaves the stored choice alone too.
    Find<kelvra::gui::FileListBox>(form, "FileListBox1")->item(0)->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton5")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    // Rereads the tree by hand after the run, so that the next line also covers a refresh that
    // finds nothing new.
    outputTree->Reread();
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), inner);
    QVERIFY(fixture.errors.empty());

    // The user picks a folder: that one is stored.
    const std::string picked = fixture.Dir().Folder("picked");
    outputTree->SetDirectory(picked);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), picked);
    QCOMPARE(form.CurrentOptions().CustomOutputPath, picked);
  }

  // The window starts with the focus in the source file list; Tab reaches every control, the
  // caption buttons included, and each shows that it has the focus.
  void EveryControlTabReachesShowsTheFocus() {
    WindowFixture fixture;
    StartWithRoms(fixture, {"a.nds", "b.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(form, "FileListBox1"));
    const auto nameOf = [](const QWidget* control) {
      return control->objectName() + " (" + control->metaObject()->className() + ")";
    };
    // Each control's look with the focus, against its look right after Tab has moved on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus started in FileListBox1, so the round begins at the control after it, and
    // FileListBox1 itself is reached near the end of the round. Its presence among the names
    // checked below therefore shows that Tab leads all the way back.
    QWidget* const first = QApplication::focusWidget();
    QWidget* previous = first;
    QImage previousLook = first->grab().toImage();
    QStringList reached({first->objectName()});
    QStringList unseen;
    // The limit ends the walk if Tab falls into a circle that never comes back to `first`.
    for (int step = 0; step < 200; ++step) {
      QTest::keyClick(previous, Qt::Key_Tab);
      QWidget* const now = QApplication::focusWidget();
      // Fails if Tab leaves the focus where it was or drops it altogether; otherwise the walk
      // would go on comparing a control with itself.
      QVERIFY(now != nullptr && now != previous);
      // `previousLook` was taken while the control had the focus, and this picture is taken just
      // after it lost it. If the two are equal, nothing on screen told the user where the focus
      // was. This comes before the end of the round is tested, so the last control is judged too.
      if (previous->grab().toImage() == previousLook) {
        unseen.push_back(nameOf(previous));
      }
      if (now == first) {
        break;
      }
      reached.push_back(now->objectName());
      previous = now;
      previousLook = now->grab().toImage();
    }
    for (const char* name : {"FileListBox1", "CloseButton", "JvTransparentButton1", "CheckBox1", "CheckBox15"}) {
      QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
    }
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(", ")));
  }

  // The caption buttons show the focus also under the pointer, where hovering lights them up.
  void CaptionButtonsShowTheFocusUnderThePointer() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    for (const char* name : {"MinimizeButton", "MaximizeButton", "CloseButton"}) {
      auto* button = Find<QWidget>(form, name);
      // Sets the hover state directly, without moving a real pointer. The picture taken next is
      // hovered but not focused, so any difference in the second picture comes from the focus
      // alone.
      button->setAttribute(Qt::WA_UnderMouse, true);
      const QImage hovered = button->grab().toImage();
      button->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY2(button->hasFocus(), name);
      QVERIFY2(button->grab().toImage() != hovered, name);
      button->setAttribute(Qt::WA_UnderMouse, false);
    }
  }

  void FolderTreesWaitWhileARunChangesTheFolders() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"a.nds"});
    const std::string out = fixture.Dir().Folder("out");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* sourceTree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1");
    auto* outputTree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2");
    auto* outputList = Find<QListWidget>(form, "FileListBox2");
    outputTree->SetDirectory(out);
    HeldRun run;
    // Tells the guard whether the test has already let the run go, so that it does not release
    // again: a binary semaphore must not be raised above one.
    bool released = false;
    // The run is let go however the test ends: the windows cannot close while it runs.
    const auto letGo = qScopeGuard([&] {
      if (!released) {
        run.go.release();
      }
    });
    QVERIFY(run.Start(form));
    QTRY_VERIFY(run.started);

    std::filesystem::create_directory(out + "/made by the run");
    kelvra::test::WriteText(out + "/written by the run.txt", "x");
    // The source folder goes while the run is held. The source tree must still name it during the
    // wait, although it no longer exists on disk.
    std::filesystem::remove_all(roms);
    // Nothing to wait for: the trees and lists must stay as they are through a few quiet spells.
    QTest::qWait(4 * kelvra::gui::FolderWatch::kSettleMilliseconds);
    QCOMPARE(sourceTree->Directory(), roms);
    QCOMPARE(ShownSubfolders(*outputTree), QStringList());
    QCOMPARE(Shown(*outputList), QStringList());

    // What happened meanwhile is followed once the run has ended, though nothing changes after.
    released = true;
    run.go.release();
    QTRY_VERIFY(!form.Runs().Busy());
    // With roms gone, the nearest folder above it is the test folder itself. The tree gets there
    // without a further change on disk, so the events held back during the run must have been
    // remembered, not dropped.
    QTRY_COMPARE(sourceTree->Directory(), fixture.Dir().Path());
    QTRY_COMPARE(ShownSubfolders(*outputTree), QStringList({"made by the run"}));
    QTRY_COMPARE(Shown(*outputList), QStringList({"written by the run.txt"}));
    QCOMPARE(outputTree->Directory(), out);
  }

  void ClearedLogComesBackWithCtrlZ() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    form.ShowLogView();
    const std::vector<std::string> before = fixture.LogLines();
    QVERIFY(!before.empty());
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
    QVERIFY(fixture.LogLines().empty());
    // A line written between the clear and the undo. The undo must put the old lines back in front
    // of it, not replace the log with what it was before.
    form.State().StatusLog.AppendLogLine("after the clear");

    QTest::keyClick(logView, Qt::Key_Z, Qt::ControlModifier);
    std::vector<std::string> expected = before;
    expected.emplace_back("after the clear");
    // The lines on view and the log behind them are checked separately, since the undo has to
    // restore both.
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
    kelvra::gui::MainWindow& form = fixture.Form();
    form.resize(800, 562);
    form.show();
    form.ShowLogView();
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    QScrollBar* bar = logView->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
      form.State().StatusLog.AppendLogLine("line " + std::to_string(i));
    }
    // Makes sure the 200 lines overflow the view at the size set above. Without a scroll range,
    // being at the bottom would prove nothing.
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
    // The range must have grown past its former end; otherwise value and maximum could be equal
    // without the view having scrolled along.
    QVERIFY(bar->maximum() > end);
    QCOMPARE(bar->value(), bar->maximum());
  }

  void BurstOfLinesIsShownInSharesAndWhole() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    form.ShowLogView();
    const std::vector<std::string> before = fixture.LogLines();
    QSignalSpy updates(&form, &kelvra::gui::MainWindow::LogViewUpdated);
    // Written by a run's thread while the window is busy: all of it waits for one turn.
    std::thread run([&] {
      for (int i = 0; i < 1000; ++i) {
        form.State().StatusLog.AppendLogLine("line " + std::to_string(i));
      }
    });
    // The join blocks the window's thread, so no events are handled while the 1000 lines are
    // written, and the whole burst is waiting when the next line runs.
    run.join();
    QCoreApplication::sendPostedEvents(&form);
    // After a single delivery of the form's posted events, some of the new lines must be shown but
    // not all 1000, so that a burst cannot hold up the window in one long stretch. The rest
    // arrives while QTRY_COMPARE below lets the event loop run.
    QVERIFY(fixture.LogLines().size() > before.size());
    QVERIFY(fixture.LogLines().size() < before.size() + 1000);
    QTRY_COMPARE(fixture.LogLines().size(), before.size() + 1000);
    QCOMPARE(fixture.LogLines(), form.State().StatusLog.Lines());
    // At least two updates, in keeping with the burst having been shown in parts.
    QVERIFY(updates.count() > 1);
  }

  void StatusLogWindowTakesTheNewLinesUntilTheLogIsRewritten() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QPlainTextEdit* copy = fixture.Windows().StatusLogForm().LogText();
    // The log in the form toPlainText() gives it: lines joined by a newline, with none after the
    // last.
    const auto published = [&] {
      QStringList lines;
      for (const std::string& line : form.State().StatusLog.Lines()) {
        lines << QString::fromStdString(line);
      }
      return lines.join('\n');
    };
    auto* logView = Find<kelvra::gui::LogView>(form, "Memo1");
    form.ShowLogView();
    // Run in order on the same log, with a publish after each. The first two only add lines; the
    // others change what came before, through typing in the copy, a clear, an undo and a clear
    // followed by an empty line, so appending alone would leave the copy wrong.
    const std::vector<std::function<void()>> steps = {
        [&] { form.State().StatusLog.AppendLogLine("first run"); },
        [&] { form.State().StatusLog.AppendLogLine("second run"); },
        [&] {  // the user's own text in the copy goes, the log comes whole
          copy->moveCursor(QTextCursor::End);
          QTest::keyClicks(copy, "typed");
          form.State().StatusLog.AppendLogLine("after typing");
        },
        [&] {
          QTest::mouseDClick(logView->viewport(), Qt::LeftButton);
          form.State().StatusLog.AppendLogLine("after the clear");
        },
        [&] { QTest::keyClick(logView, Qt::Key_Z, Qt::ControlModifier); },
        [&] {  // an empty first line keeps its place
          form.ClearLog();
          // Publishes the cleared log on its own, so the copy is empty when the empty line
          // arrives. An empty copy and a copy holding one empty line look the same as text, which
          // is the case this step is about.
          form.PublishLog();
          form.State().StatusLog.AppendLogLine("");
          form.State().StatusLog.AppendLogLine("after an empty line");
        },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i]();
      form.PublishLog();
      QVERIFY2(copy->toPlainText() == published(), qPrintable(QString::number(i)));
      // What a publish adds is not the user's edit to undo.
      QVERIFY(!copy->document()->isUndoAvailable());
    }
    // Spelled out because comparing with the joined lines does not show the expected text: "" and
    // "after an empty line" make a leading newline, and losing the first line would lose it.
    QCOMPARE(copy->toPlainText(), QStringLiteral("\nafter an empty line"));
  }
};

// Supplies main() with a QApplication and runs the class. As the Q_OBJECT class is defined in a
// .cpp file, its generated moc code has to be included below, after the class.
QTEST_MAIN(DesktopHabitsTest)
#include "desktop_habits_test.moc"
