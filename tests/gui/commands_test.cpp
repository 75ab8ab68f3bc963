// The commands of the main window with real runs on the worker thread: the trim frame end to
// end, a run-ending error, commands disabled during a run, Cancel, option changes mid-run.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <semaphore>

#include <QTest>

#include "gui/status_log_window.h"
#include "rom/nds_rom.h"
#include "rom/rom_saves.h"
#include "support/archive_fixtures.h"
#include "support/dat_builder.h"
#include "support/rom_builder.h"
#include "support/test_host.h"
#include "trim/trim_run.h"
#include "util/change_journal.h"
#include "util/scratch_folder.h"
#include "util/scratch_lock.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

// Half of each ROM is padding: 0x20000 bytes with 0x10000 used. Trimming saves 65536 bytes or
// 0.0625 MB, which the log shows as 0.06 MB.
constexpr std::uint64_t kRomSize = 0x20000;
constexpr std::uint32_t kUsedSize = 0x10000;

// Compares whole lines, so a line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::uintmax_t SizeOf(const std::string& path) {
  return std::filesystem::file_size(path);
}

// A source folder of ROMs, the settings pointing at it, the windows started and active.
std::string StartWithRoms(WindowFixture& fixture, std::initializer_list<const char*> names,
                          const std::string& settings = "") {
  std::string roms = fixture.Dir().Folder("roms");
  for (const char* name : names) {
    kelvra::test::RomSpec spec;
    spec.usedSize = kUsedSize;
    spec.fileSize = kRomSize;
    kelvra::test::WriteRom(roms + "/" + name, spec);
  }
  // The extra settings follow directly after the start path. They can go on with the same section,
  // as "Use Custom=1" does below, or open another one such as [SETS].
  fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\n" + settings);
  fixture.Start();
  return roms;
}

// Adds to the selection and leaves rows selected earlier as they are. A failed check returns from
// this helper only: the test is marked as failed, but its caller goes on.
void Select(kelvra::gui::MainWindow& form, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const auto items =
        Find<kelvra::gui::FileListBox>(form, "FileListBox1")->findItems(QString::fromLatin1(name), Qt::MatchExactly);
    QVERIFY2(items.size() == 1, name);
    items.front()->setSelected(true);
  }
}

// Stops the windows, writes a database that knows the ROM at `romPath` as "Space Game", and
// starts them again.
void RestartWithRelease(WindowFixture& fixture, const std::string& romPath) {
  // The database is read at start-up, so the windows are stopped before it is written and started
  // after. A caller has to fetch the form again afterwards.
  fixture.Stop();
  kelvra::RomRecord rom = kelvra::OpenRom(romPath);
  // The key is worked out from the ROM itself, so the entry fits whatever the ROM builder
  // produced. The ROM is closed again before the windows start.
  const std::string key = kelvra::RomKey(*rom);
  kelvra::CloseRom(rom);
  kelvra::test::WriteText(fixture.Program("NDSRELS.INI"),
                          "[" + key +
                              "]\r\nRelease No=0042\r\nName=Space Game\r\nCountry=USA\r\n"
                              "Languages=1\r\n");
  fixture.Start();
}

// Lets the test hold the run (`host` hands everything to the window's host) when it asks for
// the options of entry `holdAt` (counted from 1), until `go` is released.
void HoldAt(kelvra::test::TestHost& host, std::size_t holdAt, std::atomic<bool>& held, std::binary_semaphore& go) {
  // Called on the thread of the run, hence the atomic flag and the semaphore. The flag is set
  // before the wait, so a test that sees it knows the run will not get past this entry until go is
  // released. Both are held by reference and have to outlive the run.
  host.onOptionsRead = [holdAt, &held, &go](std::size_t read) {
    if (read == holdAt) {
      held = true;
      go.acquire();
    }
  };
}

}  // namespace

// Qt Test calls each private slot as a separate test, and a slot ending in _data supplies the rows
// for the slot of the same name. Each test and each row makes its own fixture, so runs, folders
// and settings do not mix.
class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void TrimCommandEndToEnd() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"one.nds", "two.nds", "three.nds"}, "[SETS]\nStatusLog=1\n");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    // The second ROM is left out, so that a missing two_trim.NDS shows the run kept to the
    // selection.
    Select(form, {"one.nds", "three.nds"});

    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    // The run is under way on its thread: the log view shows, the commands wait.
    QVERIFY(form.Runs().Busy());
    QVERIFY(form.LogViewShown());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton5")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "SpeedButton2")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "CancelButton")->isVisibleTo(&form));
    QVERIFY(Find<QProgressBar>(form, "ProgressBar1")->isVisibleTo(&form));
    // Handles events while it waits, so the window can take in the run's lines and its end.
    QTRY_VERIFY(!form.Runs().Busy());

    QCOMPARE(SizeOf(roms + "/one_trim.NDS"), std::uintmax_t{kUsedSize});
    QCOMPARE(SizeOf(roms + "/three_trim.NDS"), std::uintmax_t{kUsedSize});
    QVERIFY(!kelvra::test::Exists(roms + "/two_trim.NDS"));
    // The trimmed data goes into copies; the source keeps its full size because permanent trimming
    // is off.
    QCOMPARE(SizeOf(roms + "/one.nds"), std::uintmax_t{kRomSize});

    const std::vector<std::string> lines = form.State().StatusLog.Lines();
    QVERIFY(Contains(lines, "Starting Trimmer ( 2 ROMs)"));
    QVERIFY(Contains(lines, "Trimmed one_trim.NDS Saved : 0.06 MB"));
    QVERIFY(Contains(lines, "Successfully trimmed 2 roms"));
    // The view has to show the same lines in the same order as the log, with none missing and none
    // twice.
    QCOMPARE(fixture.LogLines(), lines);

    // The frame's end: output panel back, log published, the status-log window shown.
    QVERIFY(!form.LogViewShown());
    kelvra::gui::StatusLogWindow& statusLog = fixture.Windows().StatusLogForm();
    // The window opens by itself because StatusLog=1 was set; the next test runs without that
    // setting.
    QVERIFY(statusLog.isVisible());
    QStringList expected;
    for (const std::string& line : lines) {
      expected << QString::fromStdString(line);
    }
    // The lines are joined by single line feeds, with none after the last, so the published text
    // must not end in an empty line.
    QCOMPARE(statusLog.LogText()->toPlainText(), expected.join('\n'));
    // The source list is read again: the copies are listed, nothing is selected.
    QVERIFY(
        !Find<kelvra::gui::FileListBox>(form, "FileListBox1")->findItems("one_trim.NDS", Qt::MatchExactly).isEmpty());
    QVERIFY(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->selectedItems().isEmpty());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "CancelButton")->isVisibleTo(&form));
    QVERIFY(fixture.errors.empty());
  }

  void WithoutShowLogAfterTheWindowOnlyGetsTheText() {
    WindowFixture fixture;
    StartWithRoms(fixture, {"one.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"one.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    kelvra::gui::StatusLogWindow& statusLog = fixture.Windows().StatusLogForm();
    // The text is published after every run, but without the setting the window stays hidden.
    QVERIFY(!statusLog.isVisible());
    QVERIFY(statusLog.LogText()->toPlainText().contains("Successfully trimmed 1 roms"));
  }

  void AnEntryThatFailsIsALineAndTheFrameCompletes() {
    WindowFixture fixture;
    const std::string out = fixture.Dir().Folder("out");
    // A file where the game's own folder has to go: creating the folder fails for that entry only.
    kelvra::test::WriteText(out + "/one", "in the way");
    // With Individual=1 each game gets a folder of its own under the custom output: out/one, which
    // is blocked by the file, and out/two.
    StartWithRoms(fixture, {"one.nds", "two.nds"}, "Use Custom=1\nIndividual=1\nCustom Output=" + out + "\n");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"one.nds", "two.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());

    // A failure of one entry is written to the log and does not raise an error for the whole run.
    QCOMPARE(fixture.errors.size(), std::size_t{0});
    QVERIFY(!form.LogViewShown());
    const QString published = fixture.Windows().StatusLogForm().LogText()->toPlainText();
    QVERIFY2(published.contains("Error handling one.nds, skipping file"), qPrintable(published));
    QVERIFY2(published.contains("Reason: Cannot create folder " + QString::fromStdString(out + "/one")),
             qPrintable(published));
    QVERIFY2(published.contains("Successfully trimmed 1 roms"), qPrintable(published));
    // The entry that failed stays selected for another try; the one done does not.
    auto* list = Find<kelvra::gui::FileListBox>(form, "FileListBox1");
    QVERIFY(list->findItems("one.nds", Qt::MatchExactly).front()->isSelected());
    QVERIFY(!list->findItems("two.nds", Qt::MatchExactly).front()->isSelected());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    // In a custom output folder the trimmed file keeps the ROM's own name, without the _trim that
    // marks a copy beside its source.
    QCOMPARE(std::filesystem::file_size(out + "/two/two.nds"), std::uintmax_t{kUsedSize});
  }

  void OptionChangesApplyToLaterEntriesAndCommandsWait() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"a.nds", "b.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"a.nds", "b.nds"});
    kelvra::AppState& state = form.State();
    // The run is started directly and not through its button, so the test itself sets the folder
    // and the entries that the run works from.
    state.SourceFolder = roms;
    state.SourceFileList = Find<kelvra::gui::FileListBox>(form, "FileListBox1")->Entries();

    std::atomic<bool> held{false};
    std::binary_semaphore go(0);
    std::atomic<bool> finished{false};
    // Start takes the work for the other thread and a function for the end of the run, and returns
    // whether the run was started. The end function gets no error when all went well, which is
    // what finished records.
    QVERIFY(form.Runs().Start(
        [&](kelvra::RunHost& host) {
          kelvra::test::TestHost hold(host);
          // The hold comes when the options for the second entry are asked for, so the first entry
          // is already done by then.
          HoldAt(hold, 2, held, go);
          kelvra::TrimFiles(state, hold);
        },
        [&](const std::optional<QString>& error) { finished = !error; }));
    QTRY_VERIFY(held);
    // The first entry's line is in the view while the run still goes on.
    QTRY_VERIFY(Contains(fixture.LogLines(), "Trimmed a_trim.NDS Saved : 0.06 MB"));
    // The finished entry loses its selection while the run still goes on, not only at the end.
    QVERIFY(Find<kelvra::gui::FileListBox>(form, "FileListBox1")
                ->findItems("a.nds", Qt::MatchExactly)
                .front()
                ->isSelected() == false);

    // A second command does not start while this run is under way.
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QVERIFY(!form.Runs().Start([](kelvra::RunHost&) {}, {}));
    // "Permanent trim" now applies to the second entry: cut in place, no copy.
    Find<QCheckBox>(form, "CheckBox1")->click();
    QVERIFY(form.CurrentOptions().PermanentTrim);
    go.release();
    QTRY_VERIFY(!form.Runs().Busy());
    // Set by the end function, and only if the run ended without an error.
    QVERIFY(finished);

    // The first entry was trimmed to a copy and kept its 0x20000 bytes. The second was cut to
    // 0x10000 bytes in place and has no copy.
    QCOMPARE(SizeOf(roms + "/a_trim.NDS"), std::uintmax_t{kUsedSize});
    QCOMPARE(SizeOf(roms + "/a.nds"), std::uintmax_t{kRomSize});
    QVERIFY(!kelvra::test::Exists(roms + "/b_trim.NDS"));
    QCOMPARE(SizeOf(roms + "/b.nds"), std::uintmax_t{kUsedSize});
    const auto lines = form.State().StatusLog.Lines();
    // Exactly one starting line shows that the click during the run did not start or queue a
    // second one.
    QCOMPARE(std::count(lines.begin(), lines.end(), std::string("Starting Trimmer ( 2 ROMs)")), 1L);
  }

  void CancelStopsBetweenEntries() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"a.nds", "b.nds", "c.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"a.nds", "b.nds", "c.nds"});
    kelvra::AppState& state = form.State();
    state.SourceFolder = roms;
    state.SourceFileList = Find<kelvra::gui::FileListBox>(form, "FileListBox1")->Entries();

    std::atomic<bool> held{false};
    std::binary_semaphore go(0);
    QVERIFY(form.Runs().Start(
        [&](kelvra::RunHost& host) {
          kelvra::test::TestHost hold(host);
          // Held at the first entry, so the cancel arrives while that entry is under way and two
          // more are waiting.
          HoldAt(hold, 1, held, go);
          kelvra::TrimFiles(state, hold);
        },
        {}));
    QTRY_VERIFY(held);
    Find<QAbstractButton>(form, "CancelButton")->click();
    // The button goes off with the first click, even though the run has not stopped yet.
    QVERIFY(!Find<QAbstractButton>(form, "CancelButton")->isEnabled());
    go.release();
    QTRY_VERIFY(!form.Runs().Busy());

    // The entry under way is finished and counted; only the entries after it are dropped, so no
    // half-written copy is left behind.
    QVERIFY(kelvra::test::Exists(roms + "/a_trim.NDS"));
    QVERIFY(!kelvra::test::Exists(roms + "/b_trim.NDS"));
    QVERIFY(!kelvra::test::Exists(roms + "/c_trim.NDS"));
    QVERIFY(Contains(form.State().StatusLog.Lines(), "Run cancelled: the remaining files were not processed."));
    QVERIFY(Contains(form.State().StatusLog.Lines(), "Successfully trimmed 1 roms"));
    // Entries that were not processed stay selected, ready for another run.
    QVERIFY(Find<kelvra::gui::FileListBox>(form, "FileListBox1")
                ->findItems("b.nds", Qt::MatchExactly)
                .front()
                ->isSelected());
  }

  void RunWaitsForTheScratchFolder() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"one.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"one.nds"});
    // Another run (a second window, or kelvra-batch) holds the program folder's scratch folder.
    auto other = kelvra::ScratchFolderLock::TryAcquire(fixture.ProgramFolder());
    QVERIFY(other.has_value());
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    const std::string waiting = "Waiting for another Kelvra run to finish with " + fixture.Program("TEMP");
    // The run has started but stands still at the lock, so the line appears, the window stays busy
    // and no copy exists yet.
    QTRY_VERIFY(Contains(fixture.LogLines(), waiting));
    QVERIFY(form.Runs().Busy());
    QVERIFY(!kelvra::test::Exists(roms + "/one_trim.NDS"));
    // Gives up the lock, after which the waiting run goes on without another click.
    other.reset();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(kelvra::test::Exists(roms + "/one_trim.NDS"));

    // Cancel ends a wait as well, before anything is touched.
    other = kelvra::ScratchFolderLock::TryAcquire(fixture.ProgramFolder());
    // The first run ended with its entry no longer selected, so it is selected once more.
    Find<kelvra::gui::FileListBox>(form, "FileListBox1")
        ->findItems("one.nds", Qt::MatchExactly)
        .front()
        ->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    // The same line from the first wait is still in the log, so the lines are counted and the
    // second wait is known to have begun only at two.
    const auto waits = [&] {
      const std::vector<std::string> lines = fixture.LogLines();
      return std::count(lines.begin(), lines.end(), waiting);
    };
    QTRY_COMPARE(waits(), 2L);
    // Nobody releases the lock this time, so the run can end only through the cancel.
    Find<QAbstractButton>(form, "CancelButton")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QCOMPARE(fixture.LogLines().back(), std::string("Run cancelled: the remaining files were not processed."));
  }

  void StartUpLeavesABusyScratchFolderAlone() {
    WindowFixture fixture;
    // Folder and file are made before the start, because emptying the scratch folder is part of
    // the start-up.
    fixture.Dir().Folder("program/TEMP");
    kelvra::test::WriteText(fixture.Program("TEMP/in-use.nds"), "x");
    // Held until the end of the test, so the folder counts as in use during the whole start-up.
    const auto other = kelvra::ScratchFolderLock::TryAcquire(fixture.ProgramFolder());
    QVERIFY(other.has_value());
    fixture.Start();
    QVERIFY(kelvra::test::Exists(fixture.Program("TEMP/in-use.nds")));
    QVERIFY(Contains(fixture.LogLines(), "Temp folder in use by another Kelvra run, not emptied"));
    // A busy folder does not stop the start: the ready line still comes last.
    QCOMPARE(fixture.LogLines().back(), std::string("Kelvra 2.0 initialized and ready"));
  }

  void StartUpSetsRightWhatAKilledRunLeft() {
    WindowFixture fixture;
    const std::string roms = fixture.Dir().Folder("roms");
    const std::string aside = roms + "/.dump.nds.kelvra-1-0.aside";
    kelvra::test::WriteText(aside, "the ROM");
    kelvra::test::WriteText(roms + "/Dump.nds", "");  // the placeholder
    {
      // A run killed with the ROM set aside on its way to a new spelling of its name.
      kelvra::ChangeJournal killed(fixture.Program("rename-journal.jsonl"), "rename");
      // The journal names the old path, the new path and the place in between, which is all that
      // is needed to move the ROM back. The renaming was never recorded as done.
      killed.Intend(kelvra::SettingAside(roms + "/dump.nds", roms + "/Dump.nds", aside));
      // The claim on the new name got as far as its placeholder, which is the empty Dump.nds
      // written above. Start-up has to remove that file as well as bring the ROM back.
      killed.Step(killed.Intend(kelvra::ClaimingName(aside, roms + "/Dump.nds")), "placeholder made");
    }
    // The journal object is gone by now, so the start-up finds a journal that no run has open.
    fixture.Start();
    QCOMPARE(kelvra::test::ReadText(roms + "/dump.nds"), std::string("the ROM"));
    QVERIFY(!kelvra::test::Exists(aside));
    // The two names differ only in case, so this check and the one for dump.nds need a file system
    // that tells them apart.
    QVERIFY(!kelvra::test::Exists(roms + "/Dump.nds"));
    QVERIFY(Contains(fixture.LogLines(),
                     "Moved .dump.nds.kelvra-1-0.aside back to " + roms + "/dump.nds after a killed run"));
    QCOMPARE(fixture.LogLines().back(), std::string("Kelvra 2.0 initialized and ready"));
  }

  void FullRenameFrame() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"dump.nds"}, "[SETS]\nStatusLog=1\n");
    // Only with a database that knows this ROM are the renaming commands enabled and a name found
    // for it.
    RestartWithRelease(fixture, roms + "/dump.nds");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    Select(form, {"dump.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton2")->click();
    QVERIFY(form.LogViewShown());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());
    // Gathered so that a failure of the next check prints what the run reported.
    std::string log;
    for (const std::string& line : form.State().StatusLog.Lines()) {
      log += line + "\n";
    }
    QVERIFY2(!kelvra::test::Exists(roms + "/dump.nds"), log.c_str());
    QVERIFY(Contains(form.State().StatusLog.Lines(), "Renamed 1 ROMs succesfully"));
    QVERIFY(!form.LogViewShown());
    QVERIFY(fixture.Windows().StatusLogForm().isVisible());
    QVERIFY(fixture.Windows().StatusLogForm().LogText()->toPlainText().contains("Renamed 1 ROMs succesfully"));
    // Still one entry, under another name: the ROM was renamed and not copied.
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->count(), 1);
    QVERIFY(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->item(0)->text() != QStringLiteral("dump.nds"));

    // The status log window undoes the run from the journal, and the list shows the old name again.
    fixture.Windows().StatusLogForm().UndoButton()->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());
    QVERIFY(kelvra::test::Exists(roms + "/dump.nds"));
    QVERIFY(Contains(form.State().StatusLog.Lines(), "Renamed back 1 files"));
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->item(0)->text(), QStringLiteral("dump.nds"));

    // Clicked again: the run is marked undone, so it is said and nothing moves.
    const std::size_t before = form.State().StatusLog.Lines().size();
    fixture.Windows().StatusLogForm().UndoButton()->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());
    const auto lines = form.State().StatusLog.Lines();
    QCOMPARE(lines.size(), before + 1);
    QVERIFY2(lines.back().find("was undone already; nothing was changed") != std::string::npos, lines.back().c_str());
    QVERIFY(kelvra::test::Exists(roms + "/dump.nds"));
  }

  void TrimAndQuickRename() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"dump.nds"});
    // Without a database the command is not offered.
    QVERIFY(!Find<QAbstractButton>(fixture.Form(), "JvTransparentButton3")->isEnabled());
    RestartWithRelease(fixture, roms + "/dump.nds");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    Select(form, {"dump.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton3")->click();
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());

    // The ROM takes the release's name first and is then trimmed under it.
    QVERIFY(!kelvra::test::Exists(roms + "/dump.nds"));
    // The renamed ROM keeps its full 0x20000 bytes, and the trimmed copy takes its name from the
    // new one. Trimming first would have made dump_trim.NDS.
    QCOMPARE(SizeOf(roms + "/Space Game.NDS"), std::uintmax_t{kRomSize});
    QCOMPARE(SizeOf(roms + "/Space Game_trim.NDS"), std::uintmax_t{kUsedSize});
    QVERIFY(Contains(fixture.LogLines(), "File successfully renamed from dump.nds to " + roms + "/Space Game.NDS"));
    QVERIFY(Contains(fixture.LogLines(), "Trimmed Space Game_trim.NDS Saved : 0.06 MB"));
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")
                 ->findItems(QStringLiteral("Space Game.NDS"), Qt::MatchExactly)
                 .size(),
             1);

    // The plain trim command turns the rename off again.
    Select(form, {"Space Game.NDS"});
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    // The flag set by the combined command must not stay on for the plain one, or every later trim
    // would rename as well.
    QVERIFY(!form.State().QuickRename);
    QVERIFY(kelvra::test::Exists(roms + "/Space Game.NDS"));
    QVERIFY(fixture.errors.empty());
  }

  void IdentifyShowsTheLogDuringTheRunAndChangesNothing() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"one.nds", "two.nds"});
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Select(form, {"two.nds"});
    // The whole content is kept, since a change inside the file would not show in its size.
    const auto before = kelvra::test::ReadBytes(roms + "/two.nds");
    QVERIFY(!form.LogViewShown());
    Find<QAbstractButton>(form, "JvTransparentButton5")->click();
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(!form.LogViewShown());
    QVERIFY(Contains(fixture.LogLines(), "Identifying 1 files"));
    QVERIFY(Contains(fixture.LogLines(), "Identify : two.nds"));
    QVERIFY(!Contains(fixture.LogLines(), "Identify : one.nds"));
    QCOMPARE(kelvra::test::ReadBytes(roms + "/two.nds"), before);
    // Identify leaves the selection as it is, unlike a trim, which drops the entries it has done.
    QVERIFY(Find<kelvra::gui::FileListBox>(form, "FileListBox1")
                ->findItems("two.nds", Qt::MatchExactly)
                .front()
                ->isSelected());
    // "Show status log" publishes and shows, and leaves the lower area as it is.
    Find<QAbstractButton>(form, "SpeedButton3")->click();
    QVERIFY(!form.LogViewShown());
    QVERIFY(fixture.Windows().StatusLogForm().isVisible());
    QVERIFY(fixture.Windows().StatusLogForm().LogText()->toPlainText().contains("Identify : two.nds"));
  }

  // After every run the output panel, with its options, comes back, "Show log after?" or not, and
  // the log's menu leads back to the panel at any time.
  void LowerAreaAfterARun_data() {
    // Each row is a separate run of the test below: both commands, one of them made to fail, with
    // the setting off and on.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("failing");       // an archive's run ends with an error
    QTest::addColumn<bool>("showLogAfter");  // "Show log after?" ticked
    QTest::newRow("identify") << "JvTransparentButton5" << false << false;
    QTest::newRow("trim ended by an error") << "JvTransparentButton1" << true << false;
    QTest::newRow("identify, Show log after") << "JvTransparentButton5" << false << true;
    QTest::newRow("trim ended by an error, Show log after") << "JvTransparentButton1" << true << true;
  }

  void LowerAreaAfterARun() {
    QFETCH(QString, button);
    QFETCH(bool, failing);
    QFETCH(bool, showLogAfter);
    WindowFixture fixture;
    const std::string out = fixture.Dir().Folder("out");
    // Written before the start, so the list that is read then already holds the archive.
    if (failing) {
      kelvra::test::WriteZip(fixture.Dir().Folder("roms") + "/two.zip",
                             {kelvra::test::FileEntry("rom.nds", kelvra::test::BuildRom({}))});
    }
    StartWithRoms(fixture, {"one.nds"},
                  "Use Custom=1\nIndividual=1\nCustom Output=" + out +
                      "\n[SETS]\nStatusLog=" + (showLogAfter ? "1" : "0") + "\n");
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    // Done after the start, because start-up prepares the scratch folder. A missing mark together
    // with a foreign file means that the folder may not be emptied, so unpacking has to fail and
    // end the run.
    if (failing) {
      // Someone's file in a scratch folder that lost its mark: no archive can be unpacked.
      const std::string temp = form.State().TempFolder;
      std::filesystem::remove(temp + "/" + kelvra::kScratchMarkerName);
      kelvra::test::WriteText(temp + "/mine.txt", "someone's");
    }
    Select(form, {failing ? "two.zip" : "one.nds"});
    Find<QAbstractButton>(form, qPrintable(button))->click();
    QVERIFY(form.LogViewShown());
    QTRY_VERIFY(!form.Runs().Busy());

    // The error that ends a run is reported once, in contrast to a failed entry, which is only
    // logged.
    QCOMPARE(fixture.errors.size(), std::size_t{failing ? 1U : 0U});
    QVERIFY(!form.LogViewShown());
    QVERIFY(Find<QWidget>(form, "CheckBox15")->isVisibleTo(&form));
    // Opens the log view by hand, so that the menu action has something to close.
    form.ShowLogView();
    QVERIFY(form.LogViewShown());
    Find<QAction>(form, "ShowOutputAction")->trigger();
    QVERIFY(!form.LogViewShown());
    QVERIFY(Find<QWidget>(form, "CheckBox15")->isVisibleTo(&form));
    QVERIFY(Find<QWidget>(form, "JvCheckBox1")->isVisibleTo(&form));
  }

  // A chosen file is read before it is stored: one that is missing or no DAT is refused with the
  // reason and the DAT chosen before stays; "No DAT" goes back to none.
  void ChosenDatIsReadBeforeItIsStored_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");  // none: the file is not there
    QTest::addColumn<QString>("reason");
    // A null string and not just an empty one: the test below writes a file only when the text is
    // not null.
    QTest::newRow("missing") << "gone.dat" << QString() << "Cannot read DAT file";
    QTest::newRow("not XML") << "notes.dat"
                             << "just some notes"
                             << "is not valid XML";
    QTest::newRow("other XML") << "page.xml"
                               << "<html><body/></html>"
                               << "is not a Logiqx DAT";
  }

  void ChosenDatIsReadBeforeItIsStored() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    WindowFixture fixture;
    StartWithRoms(fixture, {"one.nds"});
    const std::string good = fixture.Dir() / "games.dat";
    kelvra::test::WriteText(good, kelvra::test::BuildDat({{"Space Game", "Space Game.nds", {1, 2, 3}, ""}}));
    const std::string bad = fixture.Dir() / file.toStdString();
    if (!text.isNull()) {
      kelvra::test::WriteText(bad, text.toStdString());
    }
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    auto* noDat = Find<QAction>(form, "NoDatAction");
    QVERIFY(!noDat->isEnabled());
    // A good DAT is chosen first, so that the refusal of the bad one can be seen to leave
    // something in place.
    form.ChooseDatFile(good);
    QCOMPARE(fixture.Setting("DAT", "Path"), good);
    QVERIFY(noDat->isEnabled());

    form.ChooseDatFile(bad);
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QVERIFY2(fixture.errors.front().contains(reason), qPrintable(fixture.errors.front()));
    // The log gives the same reason as the message box.
    QCOMPARE(fixture.LogLines().back(), "DAT file not used: " + fixture.errors.front().toStdString());
    // The saved setting and the state in memory are compared separately, since either could have
    // taken the bad path.
    QCOMPARE(fixture.Setting("DAT", "Path"), good);
    QCOMPARE(form.State().datPath, good);
    QVERIFY(Find<QAction>(form, "ChooseDatAction")->text().contains("games.dat"));

    noDat->trigger();
    QCOMPARE(fixture.Setting("DAT", "Path"), std::string());
    QVERIFY(form.State().datPath.empty());
    QVERIFY(!noDat->isEnabled());
    QCOMPARE(Find<QAction>(form, "ChooseDatAction")->text(), QStringLiteral("Choose DAT file..."));
    QCOMPARE(fixture.LogLines().back(), std::string("DAT file = none"));
    // Identify runs on without a DAT, and without a message box.
    Select(form, {"one.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton5")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    // Still the one error from the bad file; a run without a DAT adds none.
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QVERIFY(Contains(fixture.LogLines(), "Identify : one.nds"));
  }

  // The DAT chosen in the window is stored, identify matches against it, and "Untrim" in the
  // source list's menu restores the ROM byte for byte.
  void DatChoiceIdentifyAndUntrim() {
    WindowFixture fixture;
    const std::string roms = StartWithRoms(fixture, {"one.nds"});
    // The same sizes as in the ROM that the helper wrote, so this builds the full image of one.nds
    // to put into the DAT.
    kelvra::test::RomSpec spec;
    spec.usedSize = kUsedSize;
    spec.fileSize = kRomSize;
    const auto original = kelvra::test::BuildRom(spec);
    // Cutting the file to 0x10000 bytes turns it into a trimmed dump without going through the
    // trim command.
    std::filesystem::resize_file(roms + "/one.nds", kUsedSize);
    const std::string dat = fixture.Dir() / "games.dat";
    kelvra::test::WriteText(dat, kelvra::test::BuildDat({{"Space Game", "Space Game.nds", original, ""}}));
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    form.ChooseDatFile(dat);
    QCOMPARE(fixture.Setting("DAT", "Path"), dat);

    Select(form, {"one.nds"});
    Find<QAbstractButton>(form, "JvTransparentButton5")->click();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(Contains(fixture.LogLines(), "  Padding : none"));
    // 131072 is 0x20000, the size of the untrimmed ROM as the DAT gives it.
    QVERIFY(Contains(fixture.LogLines(),
                     "  DAT : trimmed good dump of Space Game, restorable with 0xFF padding to 131072 bytes"));

    // Works on the selection made for identify, which is still there because identify does not
    // change it. The restored file is compared byte for byte with the full image.
    Find<QAction>(form, "UntrimAction")->trigger();
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());
    QCOMPARE(kelvra::test::ReadBytes(roms + "/one.nds"), original);

    // A restart shows that the choice comes back from the settings and does not live in the window
    // alone.
    fixture.Stop();
    fixture.Start();
    QCOMPARE(fixture.Form().State().datPath, dat);
  }

  // "Convert save" in the source list's menu converts the saves of the selected ROM beside it, as
  // save-convert does; a save no DS chip could hold is reported and left. Every file of the
  // folder is as it was, and the only new one is the converted save.
  void SaveConversionFromTheListsMenu() {
    const std::string raw(512, 'R');
    // The DeSmuME form is the raw save followed by a footer made for its size, so the two
    // conversions are exact opposites.
    const std::string dsv = raw + kelvra::MakeDesmumeFooter(512);
    struct Case {
      const char* action;
      std::string saveName;
      std::string saveBytes;
      std::string newName;  // empty: nothing is written
      std::string newBytes;
      std::string line;
    };
    // The first two rows convert the same 512 bytes in each direction. The third has 1000 bytes,
    // which is no chip size, so a line is logged and no file is written.
    const std::vector<Case> cases = {
        {"ConvertSaveToDsvAction", "one.sav", raw, "one.dsv", dsv,
         "Converted one.sav to one.dsv (DeSmuME, 512 bytes of save)"},
        {"ConvertSaveToRawAction", "one.dsv", dsv, "one.sav", raw,
         "Converted one.dsv to one.sav (raw, 512 bytes of save)"},
        {"ConvertSaveToDsvAction", "one.nds.sav", std::string(1000, 'X'), "", "",
         "Not converted: one.nds.sav: 1000 bytes is not the size of a DS save chip; file left unchanged"},
    };
    for (const Case& c : cases) {
      // A new window and folder for each case, so that a file converted by one case cannot be
      // found by the next.
      WindowFixture fixture;
      const std::string roms = StartWithRoms(fixture, {"one.nds"});
      kelvra::test::WriteText(roms + "/" + c.saveName, c.saveBytes);
      // Keeps every file of the folder with its content, the ROM and the save included, before
      // anything is converted.
      std::map<std::string, std::string> before;
      for (const auto& file : std::filesystem::directory_iterator(roms)) {
        before[file.path().filename().string()] = kelvra::test::ReadText(file.path().string());
      }
      kelvra::gui::MainWindow& form = fixture.Form();
      QVERIFY(fixture.ShowAndActivate());
      Select(form, {"one.nds"});
      QAction* action = Find<QAction>(form, c.action);
      QVERIFY(action->isEnabled());
      action->trigger();
      QTRY_VERIFY(!form.Runs().Busy());
      // A save that is refused is a matter for the log too, and raises no error.
      QVERIFY(fixture.errors.empty());
      QVERIFY2(Contains(fixture.LogLines(), c.line), c.line.c_str());
      std::map<std::string, std::string> expected = before;
      if (!c.newName.empty()) {
        expected[c.newName] = c.newBytes;
      }
      std::map<std::string, std::string> after;
      for (const auto& file : std::filesystem::directory_iterator(roms)) {
        after[file.path().filename().string()] = kelvra::test::ReadText(file.path().string());
      }
      // Comparing the whole folder finds a changed source, a missing file and a stray extra one in
      // a single step.
      QVERIFY2(after == expected, c.saveName.c_str());
      // The action is available again once its run is over, also when nothing was converted.
      QVERIFY(action->isEnabled());
    }
  }
};

// Supplies the main function with its application object; the moc output for the class above has
// to be included in this source file.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
