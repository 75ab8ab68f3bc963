// What the window tells and leaves the user around a run: closing during a run, Cancel, the
// bytes a long archive has unpacked, the last word of a run, where the focus goes, a
// run-ending error in the log, the list a run left.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <semaphore>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "rom/nds_rom.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "util/megabyte_text.h"
#include "util/scratch_folder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

constexpr std::uint32_t kUsedSize = 0x10000;

// A source folder of ROMs (each with its own game code), the settings pointing at it, the
// windows started.
std::string StartWithRoms(WindowFixture& fixture, const std::vector<std::pair<std::string, std::string>>& roms,
                          const std::string& settings = "") {
  std::string folder = fixture.Dir().Folder("roms");
  for (const auto& [name, gameCode] : roms) {
    kelvra::test::RomSpec spec;
    spec.gameCode = gameCode;
    spec.usedSize = kUsedSize;
    kelvra::test::WriteRom(std::string(folder).append("/").append(name), spec);
  }
  fixture.WriteSettings(std::string("[PATHS]\nSTART PATH=").append(folder).append("\n").append(settings));
  fixture.Start();
  return folder;
}

kelvra::gui::FileListBox& SourceList(kelvra::gui::MainWindow& form) {
  return *Find<kelvra::gui::FileListBox>(form, "FileListBox1");
}

QListWidgetItem* Entry(kelvra::gui::MainWindow& form, const char* name) {
  const auto items = SourceList(form).findItems(QString::fromLatin1(name), Qt::MatchExactly);
  return items.size() == 1 ? items.front() : nullptr;
}

QLabel& RunStatus(kelvra::gui::MainWindow& form) {
  return *Find<QLabel>(form, "RunStatusLabel");
}

// A run the test holds until it lets it go.
struct HeldRun {
  std::atomic<bool> started{false};
  std::binary_semaphore go{0};
  bool Start(kelvra::gui::MainWindow& form) {
    return form.Runs().Start(
        [this](kelvra::RunHost&) {
          started = true;
          go.acquire();
        },
        {});
  }
};

}  // namespace

class RunFeedbackTest : public QObject {
  Q_OBJECT

 private slots:
  void ClosingDuringARunAnswersAtOnceAndClosesAfterIt() {
    WindowFixture fixture;
    StartWithRoms(fixture, {});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    HeldRun run;
    QVERIFY(run.Start(form));
    QTRY_VERIFY(run.started);

    // The window does not wait for the run: it stays, says why, and asks the run to stop.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(form.Runs().CancelRequested());
    QCOMPARE(RunStatus(form).text(), QStringLiteral("Finishing the current file…"));
    QVERIFY(RunStatus(form).isVisibleTo(&form));

    run.go.release();
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(!form.Runs().Busy());
  }

  // The status line shows up under the file list where the run's row already was: nothing moves.
  void StatusLineLeavesTheLayoutAsItWas() {
    WindowFixture fixture;
    StartWithRoms(fixture, {{"a.nds", "AAAE"}});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    const auto places = [&form] {
      std::vector<QRect> found;
      for (const char* name : {"FileListBox1", "JvTransparentButton1", "SpeedButton3", "CheckBox14"}) {
        found.push_back(Find<QWidget>(form, name)->geometry());
      }
      return found;
    };
    const std::vector<QRect> before = places();
    QVERIFY(!RunStatus(form).isVisibleTo(&form));
    Entry(form, "a.nds")->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(RunStatus(form).isVisibleTo(&form));
    QCOMPARE(places(), before);
  }

  void CancelSaysSoAtOnceAndTheRunsLastLineStays() {
    WindowFixture fixture;
    StartWithRoms(fixture, {{"a.nds", "AAAE"}});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    HeldRun run;
    QVERIFY(run.Start(form));
    QTRY_VERIFY(run.started);
    Find<QAbstractButton>(form, "CancelButton")->click();
    QCOMPARE(RunStatus(form).text(), QStringLiteral("Cancelling…"));
    QVERIFY(RunStatus(form).isVisibleTo(&form));
    run.go.release();
    QTRY_VERIFY(!form.Runs().Busy());

    // A real run: its summary stays in the progress row until the next run.
    Entry(form, "a.nds")->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    const std::string last = form.State().StatusLog.Lines().back();
    QCOMPARE(RunStatus(form).text().toStdString(), last);
    QVERIFY(RunStatus(form).isVisibleTo(&form));
    QVERIFY(!Find<QWidget>(form, "ProgressBar1")->isVisibleTo(&form));
  }

  void ALongArchiveShowsTheBytesUnpackedInTheProgressRow() {
    WindowFixture fixture;
    kelvra::test::RomSpec big;
    big.usedSize = kUsedSize;
    big.fileSize = std::uint64_t{4} << 20U;
    kelvra::test::WriteZip(fixture.Dir().Folder("roms") + "/a.zip",
                           {kelvra::test::FileEntry("a.nds", kelvra::test::BuildRom(big))});
    StartWithRoms(fixture, {{"b.nds", "BBBE"}});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* bar = Find<QProgressBar>(form, "ProgressBar1");
    // The run is over in a moment: the row is read as each signal reaches the window, right
    // after the window's own handling of it.
    QList<qint64> counts;
    QStringList unpackRows;
    QStringList startRows;
    connect(&form.Runs(), &kelvra::gui::RunController::UnpackProgressChanged, &form, [&](qint64 bytes) {
      counts << bytes;
      unpackRows << bar->format();
    });
    connect(&form.Runs(), &kelvra::gui::RunController::FileStarted, &form,
            [&](const QString&) { startRows << bar->format(); });
    Entry(form, "a.zip")->setSelected(true);
    Entry(form, "b.nds")->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());

    // A megabyte apart at most, up to nearly the whole image (the last chunks may stay unsaid).
    QVERIFY2(!counts.empty() && counts.size() <= 4, qPrintable(QString::number(counts.size())));
    QVERIFY(std::is_sorted(counts.begin(), counts.end()));
    QVERIFY(counts.back() > (qint64{3} << 20U) && counts.back() <= (qint64{4} << 20U));
    QCOMPARE(unpackRows.back(), QStringLiteral("%v / %m  a.zip — ") +
                                    QString::fromStdString(kelvra::MegabyteText(counts.back())) +
                                    QStringLiteral(" MB unpacked"));
    // The next file shows its name alone again.
    QCOMPARE(startRows, (QStringList{QStringLiteral("%v / %m  a.zip"), QStringLiteral("%v / %m  b.nds")}));
  }

  void APercentSignInAFileNameIsShownAsItIs() {
    WindowFixture fixture;
    const QString name = QStringLiteral("100%p %v %m.nds");
    StartWithRoms(fixture, {{name.toStdString(), "PCTE"}});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* bar = Find<QProgressBar>(form, "ProgressBar1");
    // The row is busy (no text) until the first count: its format is read through a bar with a range.
    QStringList shown;
    connect(&form.Runs(), &kelvra::gui::RunController::FileStarted, &form, [&](const QString&) {
      QProgressBar reader;
      reader.setRange(0, 1);
      reader.setValue(0);
      reader.setFormat(bar->format());
      shown << reader.text().remove(QChar(0x2060));
    });
    Entry(form, "100%p %v %m.nds")->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.front().endsWith(QStringLiteral("  ") + name), qPrintable(shown.front()));
  }

  void FocusReturnsToTheCommandThatStartedTheRun_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Trim") << QStringLiteral("JvTransparentButton1");
    QTest::newRow("Trim and quick rename") << QStringLiteral("JvTransparentButton3");
    QTest::newRow("Full rename") << QStringLiteral("JvTransparentButton2");
    QTest::newRow("Identify rom") << QStringLiteral("JvTransparentButton5");
  }

  void FocusReturnsToTheCommandThatStartedTheRun() {
    QFETCH(QString, command);
    WindowFixture fixture;
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), "[AAAE 0A3F SPACEGAME]\r\nRelease No=1\r\nName=A\r\n");
    StartWithRoms(fixture, {{"a.nds", "AAAE"}});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* button = form.findChild<QAbstractButton*>(command);
    QVERIFY(button != nullptr && button->isEnabled());
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);
    button->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QTRY_COMPARE(QApplication::focusWidget(), button);
  }

  // Every run started from the window ends the same way on such an error, a command's or the
  // file list's menu's.
  void RunEndingErrorIsALineOfTheLog_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("trim") << "JvTransparentButton1";
    QTest::newRow("untrim") << "UntrimAction";
  }

  void RunEndingErrorIsALineOfTheLog() {
    QFETCH(QString, command);
    WindowFixture fixture;
    const std::string roms = fixture.Dir().Folder("roms");
    for (const char* name : {"one.zip", "two.zip"}) {
      kelvra::test::WriteZip(roms + "/" + name, {kelvra::test::FileEntry("rom.nds", kelvra::test::BuildRom({}))});
    }
    StartWithRoms(fixture, {});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    // Someone's file in a scratch folder that lost its mark: no archive could be unpacked, so the
    // first one ends the run.
    const std::string temp = form.State().TempFolder;
    std::filesystem::remove(temp + "/" + kelvra::kScratchMarkerName);
    kelvra::test::WriteText(temp + "/mine.txt", "someone's");
    Entry(form, "one.zip")->setSelected(true);
    Entry(form, "two.zip")->setSelected(true);
    if (command == "UntrimAction") {
      Find<QAction>(form, command.toStdString().c_str())->trigger();
    } else {
      Find<QAbstractButton>(form, command.toStdString().c_str())->click();
    }
    QTRY_VERIFY(!form.Runs().Busy());

    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QVERIFY(fixture.errors.front().contains("did not put there"));
    const std::string line = "Run stopped by an error: " + fixture.errors.front().toStdString();
    QCOMPARE(form.State().StatusLog.Lines().back(), line);
    QCOMPARE(fixture.LogLines().back(), line);
    QCOMPARE(RunStatus(form).text().toStdString(), line);
    QVERIFY(!Entry(form, "one.zip")->isSelected());
    QVERIFY(Entry(form, "two.zip")->isSelected());
    QCOMPARE(kelvra::test::ReadText(temp + "/mine.txt"), std::string("someone's"));
  }

  void FullRenameKeepsTheSelectionAndFocusTheRunLeft() {
    WindowFixture fixture;
    // "known.nds" is renamed; the run leaves the two archives selected: one holds no ROM, the
    // database does not know the other's.
    const std::string roms = StartWithRoms(fixture, {{"known.nds", "AAAE"}});
    kelvra::test::WriteZip(roms + "/other.zip", {kelvra::test::FileEntry("readme.txt", "no rom here")});
    kelvra::test::RomSpec unknown;
    unknown.gameCode = "CCCE";
    kelvra::test::WriteZip(roms + "/zed.zip", {kelvra::test::FileEntry("zed.nds", kelvra::test::BuildRom(unknown))});
    fixture.Stop();
    kelvra::RomRecord rom = kelvra::OpenRom(roms + "/known.nds");
    const std::string key = kelvra::RomKey(*rom);
    kelvra::CloseRom(rom);
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"),
                            "[" + key + "]\r\nRelease No=0042\r\nName=Space Game\r\nCountry=USA\r\nLanguages=1\r\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    for (const char* name : {"known.nds", "other.zip", "zed.zip"}) {
      Entry(form, name)->setSelected(true);
    }
    SourceList(form).setCurrentRow(1, QItemSelectionModel::NoUpdate);
    Find<QAbstractButton>(form, "JvTransparentButton2")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());

    QVERIFY(!kelvra::test::Exists(roms + "/known.nds"));
    const kelvra::SourceFileList& left = form.State().SourceFileList;
    QCOMPARE(SourceList(form).Entries().focusedIndex, left.focusedIndex);
    QCOMPARE(SourceList(form).currentRow(), 1);
    QVERIFY(Entry(form, "other.zip")->isSelected());
    QVERIFY(Entry(form, "zed.zip")->isSelected());
    QCOMPARE(SourceList(form).selectedItems().size(), 2);
  }

  void HandledEntryIsDeselectedOnlyWhereItStillStands_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("stillSelected");
    const QStringList all{QStringLiteral("a.nds"), QStringLiteral("b.nds"), QStringLiteral("c.nds")};
    QTest::newRow("the row holds the entry")
        << 1 << QStringLiteral("b.nds") << QStringList{QStringLiteral("a.nds"), QStringLiteral("c.nds")};
    QTest::newRow("the list was re-read: another entry stands there") << 1 << QStringLiteral("x.nds") << all;
    QTest::newRow("the list got shorter") << 7 << QStringLiteral("h.nds") << all;
    QTest::newRow("no row") << -1 << QStringLiteral("a.nds") << all;
  }

  void HandledEntryIsDeselectedOnlyWhereItStillStands() {
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QStringList, stillSelected);
    kelvra::gui::FileListBox list(QStringLiteral("FileListBox1"), QString(), "*.nds");
    kelvra::SourceFileList entries;
    entries.entries = {{"a.nds", true}, {"b.nds", true}, {"c.nds", true}};
    list.ShowEntries(entries);
    list.DeselectRow(row, name.toStdString());
    QStringList selected;
    for (const QListWidgetItem* item : list.selectedItems()) {
      selected << item->text();
    }
    selected.sort();
    QCOMPARE(selected, stillSelected);
  }
};

QTEST_MAIN(RunFeedbackTest)
#include "run_feedback_test.moc"
