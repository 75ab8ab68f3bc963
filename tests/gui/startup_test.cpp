// Start-up of the real windows in a temporary program folder.

#include <algorithm>
#include <memory>

#include <QDir>
#include <QTest>

#include "gui/wallpaper_files.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "util/scratch_folder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

// Checks what start-up of the main window leaves behind for a given program folder. Start-up runs
// inside the fixture's Start(), so the settings, database and pictures a test wants are written
// before that call. Afterwards the tests compare the log, the controls, the form's state and the
// settings file on disk. The expected log goes through Lines(), which makes a vector of the type
// LogLines() returns, as QCOMPARE needs. Its parentheses also keep the commas of the list from
// splitting the macro's arguments.
std::vector<std::string> Lines(std::initializer_list<std::string> lines) {
  return lines;
}

// A database of one release. The text between the brackets is the key that FullProgramFolder later
// looks up with HasRelease(), so the two must change together.
const char* const kDatabase =
    "[AXYE 0A3F SPACEGAME]\r\nReleaseNumber=0042\r\nTitle=Space Game\r\nCountry=USA\r\nLanguages=1\r\n";

}  // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its own
// WindowFixture and so gets its own program folder and settings file. A failed check returns from
// the slot at once, and the fixture's destructor then stops the windows.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Start-up with no settings, database or pictures, which fixes the default of each thing looked
  // at here. The other tests change one or more of these inputs, so their expected values are best
  // read against this one.
  void BareProgramFolder() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string program = fixture.ProgramFolder();

    // The whole log is compared, so an extra, missing or reordered line fails as well. "Created
    // temp folder" belongs here because no TEMP folder existed; FullProgramFolder makes one
    // beforehand and expects no such line.
    QCOMPARE(fixture.LogLines(), Lines({"Kelvra 2.0 started", "Starting path = " + program, "Created temp folder",
                                        "Kelvra 2.0 initialized and ready"}));
    // LogLines() reads the log view on the form, so this holds the view and the log kept in the
    // state to the same lines.
    QCOMPARE(form.State().StatusLog.Lines(), fixture.LogLines());
    QVERIFY(kelvra::test::Exists(fixture.Program("TEMP")));
    // The state keeps the program folder with a slash at its end, whereas the fixture and the
    // folder lists give it without one.
    QCOMPARE(form.State().ProgramFolder, program + "/");

    // Without a database the renaming commands are off; everything else is on.
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "SpeedButton2")->isEnabled());
    QVERIFY(Find<QCheckBox>(form, "CheckBox3")->isEnabled());

    // The order is left, top, width, height. CorruptPictureStopsStartUp expects the same rectangle
    // when start-up ends before a stored placement is applied.
    QCOMPARE(form.geometry(), QRect(203, 67, 798, 562));
    QVERIFY(!form.isMaximized());
    // isVisibleTo() tells whether the widget would show once the form is shown, so the answer does
    // not depend on the form being on the screen.
    QVERIFY(Find<QWidget>(form, "OutputPanel")->isVisibleTo(&form));
    QVERIFY(!Find<kelvra::gui::LogView>(form, "Memo1")->isVisibleTo(&form));
    // Start() alone does not activate the window. Tests that need the state after activation go
    // through the fixture's ShowAndActivate().
    QVERIFY(!form.HandlersActive());

    // Defaults: nothing ticked, "Don't repack", "Space ( )", both browsers at the program folder.
    for (QCheckBox* box :
         {Find<QCheckBox>(form, "CheckBox1"), Find<QCheckBox>(form, "CheckBox2"), Find<QCheckBox>(form, "CheckBox3"),
          Find<QCheckBox>(form, "CheckBox6"), Find<QCheckBox>(form, "CheckBox9"), Find<QCheckBox>(form, "JvCheckBox1"),
          Find<QCheckBox>(form, "CheckBox15")}) {
      // The box's name goes into the message because a failure in the loop would otherwise not
      // tell which of the boxes was ticked.
      QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
    QCOMPARE(Find<kelvra::gui::RadioGroup>(form, "RadioGroup2")->ItemIndex(), 3);
    QCOMPARE(Find<kelvra::gui::RadioGroup>(form, "RadioGroup1")->ItemIndex(), 0);
    // These boxes are disabled by default. With "Use Custom=1" in the settings, FullProgramFolder
    // expects JvCheckBox1 to be enabled.
    QVERIFY(!Find<QCheckBox>(form, "JvCheckBox1")->isEnabled());
    QVERIFY(!Find<QCheckBox>(form, "CheckBox4")->isEnabled());
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->Directory(), program);
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2")->Directory(), program);
    // The label names the output folder even while it is disabled; it is enabled in
    // FullProgramFolder, where custom output is on.
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), program);
    QVERIFY(!Find<QLabel>(form, "Label5")->isEnabled());
    QVERIFY(Find<QLabel>(form, "Label9")->text().endsWith("MB"));
    QCOMPARE(form.CurrentOptions().CustomOutputPath, program);

    // The output browser moved from the process's folder, so only "Custom Output" was written.
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), program);
    // The raw text is searched because Setting() gives "" for a missing key and for an empty value
    // alike.
    QCOMPARE(fixture.SettingsText().find("START PATH"), std::string::npos);

    // The side windows exist, hidden.
    QVERIFY(!fixture.Windows().Form2().isVisible());
    QVERIFY(!fixture.Windows().StatusLogForm().isVisible());
    QVERIFY(!fixture.Windows().AboutMeForm().isVisible());
    // The fixture collects the text of each message box here, so an empty list means that start-up
    // reported nothing.
    QVERIFY(fixture.errors.empty());
  }

  // The opposite of BareProgramFolder: stored settings, a database, an old scratch folder and
  // pictures are all in place before Start(). Several stored values are chosen so that the window
  // cannot show them as they stand, which tests both how they are shown and that the file keeps
  // them.
  void FullProgramFolder() {
    WindowFixture fixture;
    const std::string roms = fixture.Dir().Folder("roms");
    const std::string output = fixture.Dir().Folder("out");
    // Three files, of which the file list is expected to show two: "a.nds" and "b.zip" count,
    // "notes.txt" does not.
    kelvra::test::WriteText(roms + "/a.nds", "x");
    kelvra::test::WriteText(roms + "/b.zip", "x");
    kelvra::test::WriteText(roms + "/notes.txt", "x");
    // Values worth tracing: "RepackAs=0x1" selects item 1 of RadioGroup2, "Seperator=9" ends up as
    // item 2 of RadioGroup1, and "Bracket Country Code=1" stands beside "Country Code=0", so its
    // box is expected to be unticked and disabled.
    fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\nCustom Output=" + output +
                          "\nUse Custom=1\nIndividual=1\n[TRIM]\nPermatrim=1\n[SETS]\nStatusLog=1\nRepackAs=0x1\n"
                          "[RENAMER]\nRelease No=1\nBracket Release No=1\nCountry Code=0\nBracket Country Code=1\n"
                          "Seperator=9\n[WINDOW]\nTop=10\nLeft=20\nHeight=600\nWidth=900\n");
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    kelvra::MakeScratchFolder(fixture.Program("TEMP"));  // what an interrupted run left
    // The path is relative to the temporary folder, whose "program" subfolder is the program
    // folder. Two levels are made so that emptying TEMP has to go into subfolders, not just delete
    // the files at the top.
    fixture.Dir().Folder("program/TEMP/left/over");
    kelvra::test::WriteText(fixture.Program("TEMP/stale.nds"), "x");
    kelvra::test::WriteText(fixture.Program("TEMP/left/over/stale.bin"), "x");
    // Two pictures compete for the name "background", one stands for "background3", and none is
    // made for "background2". The different colours tell later which file was used for which area.
    kelvra::test::WritePicture(fixture.Program("background.bmp"), Qt::red, "BMP");
    kelvra::test::WritePicture(fixture.Program("background.png"), Qt::green, "PNG");
    kelvra::test::WritePicture(fixture.Program("background3.PNG"), Qt::blue, "PNG");

    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    // TEMP was already there, so the line about creating it is missing, and the starting path is
    // the stored folder instead of the program folder.
    QCOMPARE(fixture.LogLines(),
             Lines({"Kelvra 2.0 started", "Starting path = " + roms, "Found release database, renamer enabled",
                    "Kelvra 2.0 initialized and ready"}));
    QVERIFY(fixture.errors.empty());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    QVERIFY(form.State().ReleaseDatabaseLoaded);
    // Looks up the section name from kDatabase, which shows that the content was read and not only
    // that the file was found.
    QVERIFY(form.State().ReleaseDatabase.HasRelease("AXYE 0A3F SPACEGAME"));

    // The scratch folder is emptied, not removed.
    QVERIFY(kelvra::test::Exists(fixture.Program("TEMP")));
    QVERIFY(!kelvra::test::Exists(fixture.Program("TEMP/stale.nds")));
    QVERIFY(!kelvra::test::Exists(fixture.Program("TEMP/left")));

    // Folders, file list and options as stored.
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->Directory(), roms);
    // Only "a.nds" and "b.zip" are listed.
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->count(), 2);
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2")->Directory(), output);
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), output);
    QVERIFY(Find<QLabel>(form, "Label5")->isEnabled());
    // "Permatrim=1" is stored, yet the box is neither ticked nor enabled while custom output is
    // on. The check of the file further down makes sure that this does not overwrite the stored 1.
    QVERIFY(!Find<QCheckBox>(form, "CheckBox1")->isChecked());
    QVERIFY(!Find<QCheckBox>(form, "CheckBox1")->isEnabled());
    QVERIFY(Find<QCheckBox>(form, "CheckBox2")->isChecked());
    QVERIFY(Find<QCheckBox>(form, "JvCheckBox1")->isChecked() && Find<QCheckBox>(form, "JvCheckBox1")->isEnabled());
    QVERIFY(Find<QCheckBox>(form, "CheckBox15")->isChecked());
    // The stored text "0x1" is read as the number 1, not rejected for its prefix.
    QCOMPARE(Find<kelvra::gui::RadioGroup>(form, "RadioGroup2")->ItemIndex(), 1);
    // The stored 9 gives item 2 here, so a number that large neither clears the selection nor
    // falls back to the default item 0.
    QCOMPARE(Find<kelvra::gui::RadioGroup>(form, "RadioGroup1")->ItemIndex(), 2);
    QVERIFY(Find<QCheckBox>(form, "CheckBox3")->isChecked() && Find<QCheckBox>(form, "CheckBox4")->isChecked() &&
            !Find<QCheckBox>(form, "CheckBox5")->isChecked());
    QVERIFY(!Find<QCheckBox>(form, "CheckBox8")->isChecked() && !Find<QCheckBox>(form, "CheckBox8")->isEnabled());

    // The ".png" beats the ".bmp"; a picture named in upper case is found.
    QVERIFY(kelvra::test::NearColour(
        kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "ClientArea")), Qt::green));
    QVERIFY(kelvra::test::NearColour(
        kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "TrimmingPanel")), Qt::blue));
    // With no "background2" picture the panel must look like a freshly made WallpaperWidget.
    // Nothing was loaded from a file, so the colours are compared exactly.
    QCOMPARE(kelvra::test::WallpaperColour(*Find<kelvra::gui::WallpaperWidget>(form, "RenamingPanel")),
             kelvra::test::WallpaperColour(kelvra::gui::WallpaperWidget()));

    // QRect takes left, top, width, height, while the file lists Top=10, Left=20, Height=600,
    // Width=900. That gives (20, 10, 900, 600).
    QCOMPARE(form.geometry(), QRect(20, 10, 900, 600));
    // The stored values that the window shows differently stay as the user left them.
    QCOMPARE(fixture.Setting("TRIM", "Permatrim"), std::string("1"));
    QCOMPARE(fixture.Setting("RENAMER", "Bracket Country Code"), std::string("1"));
    // The text itself must survive: "0x1" may not be rewritten as "1", though both would select
    // the same item.
    QCOMPARE(fixture.Setting("SETS", "RepackAs"), std::string("0x1"));
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), output);
  }

  // Both stored folders are missing, so both browsers must fall back to the program folder. The
  // path is only put together here; no folder is made at it.
  void StoredFoldersThatAreGone() {
    WindowFixture fixture;
    const std::string gone = fixture.Dir().Path() + "/gone";
    fixture.WriteSettings("[PATHS]\nSTART PATH=" + gone + "\nCustom Output=" + gone + "/out\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string program = fixture.ProgramFolder();
    // The error comes before "Kelvra 2.0 started", so the order matters here too. The starting
    // path that follows is already the fallback.
    QCOMPARE(fixture.LogLines(),
             Lines({"Error : Couldn't open last output folder.", "Kelvra 2.0 started", "Starting path = " + program,
                    "Created temp folder", "Kelvra 2.0 initialized and ready"}));
    // With folders that can be opened this label ends in "MB", as BareProgramFolder checks; here
    // the error text takes its place.
    QCOMPARE(Find<QLabel>(form, "Label9")->text(), QStringLiteral("Error (DM)"));
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->Directory(), program);
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2")->Directory(), program);
    // The output folder follows the source folder into the file; "START PATH" keeps the old one.
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), program);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), gone);
  }

  // Here the source folder exists and only the output folder is gone, so the output must fall back
  // to the source folder and not to the program folder. The source is also the process's working
  // folder, where moving the source browser changes nothing.
  void GoneOutputFolderGivesWayAlsoWhenTheSourceIsTheWorkingFolder() {
    WindowFixture fixture;
    const std::string roms = fixture.Dir().Folder("roms");
    const std::string gone = fixture.Dir().Path() + "/gone/out";
    fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\nUse Custom=1\nCustom Output=" + gone + "\n");
    // Both folder trees stand at the working folder until start-up moves them.
    const QString working = QDir::currentPath();
    // The working folder belongs to the whole process. It is therefore put back right after
    // Start(), before any comparison that could end the test early and leave the later tests
    // running in this folder.
    QVERIFY(QDir::setCurrent(QString::fromStdString(roms)));
    fixture.Start();
    QVERIFY(QDir::setCurrent(working));
    kelvra::gui::MainWindow& form = fixture.Form();
    QCOMPARE(fixture.LogLines().front(), std::string("Error : Couldn't open last output folder."));
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2")->Directory(), roms);
    QCOMPARE(form.CurrentOptions().CustomOutputPath, roms);
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), roms);
    // The fallback must reach the browser, the options, the label and the file alike; this last
    // check covers the file.
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), roms);
  }

  // A picture that cannot be read ends start-up with one message. What comes later must then not
  // have happened: the stored placement is not applied and the "ready" line is not logged.
  void CorruptPictureStopsStartUp() {
    WindowFixture fixture;
    // The stored placement differs from the default in all four numbers, so the geometry check
    // below can tell whether it was applied.
    fixture.WriteSettings("[WINDOW]\nTop=5\nLeft=5\nHeight=700\nWidth=700\n");
    kelvra::test::WriteText(fixture.Program("background2.jpg"), "this is no picture");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QVERIFY(fixture.errors.front().contains(QString::fromStdString(fixture.Program("background2.jpg"))));
    QCOMPARE(form.geometry(), QRect(203, 67, 798, 562));
    // This is the reverse of a completed start-up, where BareProgramFolder finds the output panel
    // in view and the log hidden.
    QVERIFY(Find<kelvra::gui::LogView>(form, "Memo1")->isVisibleTo(&form));
    QVERIFY(!Find<QWidget>(form, "OutputPanel")->isVisibleTo(&form));
    // The log ends where start-up ended, so "Kelvra 2.0 initialized and ready" must not follow.
    QCOMPARE(fixture.LogLines().back(), std::string("Created temp folder"));
  }

  // Where start-up stops decides whether a database was loaded; the renaming commands follow
  // that, never the state the controls were created in.
  void StartUpThatStopsLeavesRenamingToALoadedDatabase_data() {
    // Qt Test calls this slot first and then runs the test of the same name once for each row. The
    // column names and types must match the QFETCH lines there.
    QTest::addColumn<bool>("stopsBeforeTheDatabase");
    QTest::addColumn<bool>("renamingEnabled");
    QTest::newRow("stops at its first step") << true << false;
    QTest::newRow("stops after the database") << false << true;
  }

  // Each row stops start-up at a different point, while the database file is present in both.
  // Whether renaming is enabled can therefore depend only on whether start-up got as far as
  // loading it.
  void StartUpThatStopsLeavesRenamingToALoadedDatabase() {
    QFETCH(bool, stopsBeforeTheDatabase);
    QFETCH(bool, renamingEnabled);
    WindowFixture fixture;
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    // Declared outside the block so that the folder stays read-only until Start() has run. It
    // comes after the fixture, so on an early return it is destroyed first and the folder is
    // released before the fixture goes.
    std::unique_ptr<kelvra::test::ScopedReadOnlyFolder> readOnly;
    if (stopsBeforeTheDatabase) {
      // A program folder nobody may write to makes an installed copy, whose settings folder
      // cannot be made under a plain file.
      const std::string blocker = fixture.Dir() / "not-a-folder";
      kelvra::test::WriteText(blocker, "x");
      for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        qputenv(variable, QByteArray::fromStdString(blocker + "/" + variable));
      }
      readOnly = std::make_unique<kelvra::test::ScopedReadOnlyFolder>(fixture.ProgramFolder());
      // File permissions do not bind every account; root can write regardless. Start-up would then
      // not stop where this row needs it to, so the row is skipped instead of failing.
      if (!readOnly->Active()) {
        QSKIP("the program folder cannot be made read-only here");
      }
    } else {
      // Reading the pictures comes after loading the database, so a broken picture stops start-up
      // with the database already in memory.
      kelvra::test::WriteText(fixture.Program("background2.jpg"), "this is no picture");
    }
    fixture.Start();
    readOnly.reset();
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      qunsetenv(variable);
    }
    kelvra::gui::MainWindow& form = fixture.Form();
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    // The one column serves as the expected value for the loaded flag and for both renaming
    // buttons, which ties the three together.
    QCOMPARE(form.State().ReleaseDatabaseLoaded, renamingEnabled);
    QCOMPARE(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled(), renamingEnabled);
    QCOMPARE(Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled(), renamingEnabled);
    // Trimming does not need the database, so its button is enabled in both rows.
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    // LogLines() returns a new vector on each call. Keeping one copy makes begin() and end()
    // belong to the same vector, as std::find requires.
    const std::vector<std::string> lines = fixture.LogLines();
    QVERIFY(std::find(lines.begin(), lines.end(), "Kelvra 2.0 initialized and ready") == lines.end());
  }

  // The database file is valid and can be read; only the right to write to it is missing. Start-up
  // must treat it as if it were not there.
  void ReadOnlyDatabaseCountsAsAbsent() {
    WindowFixture fixture;
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    kelvra::test::MakeReadOnly(fixture.Program("NDSRELS.INI"));
    fixture.Start();
    QVERIFY(!fixture.Form().State().ReleaseDatabaseLoaded);
    QVERIFY(!Find<QAbstractButton>(fixture.Form(), "JvTransparentButton2")->isEnabled());
    // No line may mention the database, which rules out "Found release database, renamer enabled".
    for (const std::string& line : fixture.LogLines()) {
      QVERIFY(line.find("release database") == std::string::npos);
    }
  }

  // Combines a stored size below the minimum with the maximized flag, so both rules are checked in
  // one start.
  void MaximizedAndTooSmallPlacement() {
    WindowFixture fixture;
    fixture.WriteSettings("[WINDOW]\nTop=30\nLeft=40\nHeight=100\nWidth=100\nMax=1\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(form.windowState().testFlag(Qt::WindowMaximized));
    // The minimum size raises a smaller stored size; the placement is kept for a restore.
    QCOMPARE(form.normalGeometry().size(), QSize(630, 562));
    QCOMPARE(form.normalGeometry().topLeft(), QPoint(40, 30));
  }

  // Fixes the texts the user sees. They are compared letter by letter, including unusual spellings
  // and double spaces, so a change of wording in the windows has to be made here too.
  void TitlesAndNames() {
    WindowFixture fixture;
    fixture.Start();
    QCOMPARE(fixture.Form().objectName(), QStringLiteral("TForm1"));
    QCOMPARE(fixture.Form().windowTitle(), QStringLiteral("Kelvra v0.11"));
    QCOMPARE(fixture.Form().minimumSize(), QSize(630, 562));
    QCOMPARE(fixture.Windows().Form2().windowTitle(), QStringLiteral("Recommended websites"));
    QCOMPARE(fixture.Windows().StatusLogForm().windowTitle(), QStringLiteral("Status Log"));
    QCOMPARE(fixture.Windows().AboutMeForm().windowTitle(), QStringLiteral("About Kelvra"));
    struct Hint {
      const char* name;
      const char* hint;
    };
    const Hint hints[] = {
        {"DriveComboBox1", "Uses this to select the drive your  roms are located on."},
        {"DirectoryListBox1", "Use this to select the folder your roms are in."},
        {"FileListBox1",
         "Use this to select the roms you wan to process (Holding Ctrl or Shift allows you to select multiple roms)"},
        {"JvTransparentButton1", "Trim selected files"},
        {"JvTransparentButton2", "Full rename of selected files (inside and outside of archives)"},
        {"JvTransparentButton3", "Trim and quick rename selected files (outside of archive and unpacked file)"},
        {"JvTransparentButton5", "Identify rom"},
        {"JvTransparentButton4", "Show extras window"},
        {"SpeedButton1", "Select all"},
        {"SpeedButton3", "Show status log"},
        {"SpeedButton2", "Update release database"},
        {"CheckBox1",
         "Select this if you don't wan to create backups (this with plain .NDS files is the fastest mode)"},
        {"CheckBox4", "Select this to put a bracket around the release number when renamin"},
        {"CheckBox7",
         "Select this to use 3 letter country codes instead of one.  ie USA instead of U, EUR instead of E"},
        {"RadioGroup1", "Select the character you'd like to use between words."},
        {"Label5", "This is the default output path for your trimmed roms."},
        {"JvCheckBox1", "Select this to output games to individual folders"},
        {"CheckBox15", "Tick here to display the status log after trimming."},
        {"Memo1", "This is the status log, double click to clear."},
    };
    for (const Hint& hint : hints) {
      QWidget* control = fixture.Find<QWidget>(hint.name);
      QVERIFY2(control != nullptr, hint.name);
      QCOMPARE(control->toolTip(), QString::fromUtf8(hint.hint));
    }
    QCOMPARE(fixture.Find<QLabel>("Label1")->text(), QStringLiteral("   File Browser   "));
    QCOMPARE(fixture.Find<QCheckBox>("CheckBox7")->text(), QStringLiteral("Use 3 letter country codes"));
    QCOMPARE(fixture.Find<QCheckBox>("JvCheckBox1")->text(), QStringLiteral("Output to seperate folders"));
    QCOMPARE(fixture.Find<QLabel>("Label2")->text(), QStringLiteral("Show log after?"));
    // Asked for as QGroupBox, which has the title. findChild() also matches derived classes, so
    // the window's own RadioGroup is found.
    QCOMPARE(fixture.Find<QGroupBox>("RadioGroup1")->title(), QStringLiteral("Seperator"));
    QCOMPARE(fixture.Find<QGroupBox>("RadioGroup2")->title(), QStringLiteral("Repack as"));
  }

  void EveryControlCarriesItsDesignedName() {
    // Tests and other code find the controls by these names: each must exist exactly once in its
    // window, as the kind of control it was designed as.
    WindowFixture fixture;
    fixture.Start();
    // One expected control. The kind is the class name as Qt's meta-object system reports it, so
    // the program's own classes need their full namespace.
    struct Named {
      QWidget* window;
      const char* name;
      const char* kind;
    };
    // Names repeat across the windows, for example Label1 in the main and the About window, so
    // each row has to say which window it means.
    QWidget* main = &fixture.Form();
    QWidget* extras = &fixture.Windows().Form2();
    QWidget* statusLog = &fixture.Windows().StatusLogForm();
    QWidget* about = &fixture.Windows().AboutMeForm();
    const Named controls[] = {
        {main, "Label1", "QLabel"},
        {main, "DriveComboBox1", "kelvra::gui::DriveComboBox"},
        {main, "DirectoryListBox1", "kelvra::gui::DirectoryListBox"},
        {main, "Label4", "QLabel"},
        {main, "CheckBox11", "QCheckBox"},
        {main, "CheckBox12", "QCheckBox"},
        {main, "CheckBox13", "QCheckBox"},
        {main, "CheckBox14", "QCheckBox"},
        {main, "FileListBox1", "kelvra::gui::FileListBox"},
        {main, "ProgressBar1", "QProgressBar"},
        {main, "CancelButton", "QPushButton"},
        {main, "JvTransparentButton1", "kelvra::gui::ImageButton"},
        {main, "JvTransparentButton2", "kelvra::gui::ImageButton"},
        {main, "JvTransparentButton3", "kelvra::gui::ImageButton"},
        {main, "JvTransparentButton5", "kelvra::gui::ImageButton"},
        {main, "JvTransparentButton4", "kelvra::gui::ImageButton"},
        {main, "SpeedButton1", "kelvra::gui::ImageButton"},
        {main, "SpeedButton3", "kelvra::gui::ImageButton"},
        {main, "TrimmingPanel", "kelvra::gui::CaptionPanel"},
        {main, "CheckBox1", "QCheckBox"},
        {main, "CheckBox2", "QCheckBox"},
        {main, "Label5", "QLabel"},
        {main, "RenamingPanel", "kelvra::gui::CaptionPanel"},
        {main, "CheckBox3", "QCheckBox"},
        {main, "CheckBox4", "QCheckBox"},
        {main, "CheckBox5", "QCheckBox"},
        {main, "CheckBox6", "QCheckBox"},
        {main, "CheckBox8", "QCheckBox"},
        {main, "CheckBox7", "QCheckBox"},
        {main, "CheckBox9", "QCheckBox"},
        {main, "CheckBox10", "QCheckBox"},
        {main, "RadioGroup1", "kelvra::gui::RadioGroup"},
        {main, "RadioGroup2", "kelvra::gui::RadioGroup"},
        {main, "SpeedButton2", "kelvra::gui::ImageButton"},
        {main, "OutputPanel", "QWidget"},
        {main, "DriveComboBox2", "kelvra::gui::DriveComboBox"},
        {main, "DirectoryListBox2", "kelvra::gui::DirectoryListBox"},
        {main, "FileListBox2", "kelvra::gui::FileListBox"},
        {main, "Label8", "QLabel"},
        {main, "Label9", "QLabel"},
        {main, "Label6", "QLabel"},
        {main, "Label7", "QLabel"},
        {main, "JvCheckBox1", "QCheckBox"},
        {main, "Label2", "QLabel"},
        {main, "CheckBox15", "QCheckBox"},
        {main, "Memo1", "kelvra::gui::LogView"},
        {extras, "Image1", "kelvra::gui::LinkPicture"},
        {extras, "Image2", "kelvra::gui::LinkPicture"},
        {extras, "Image3", "kelvra::gui::LinkPicture"},
        {extras, "JvTransparentButton1", "kelvra::gui::ImageButton"},
        {extras, "JvTransparentButton2", "kelvra::gui::ImageButton"},
        {statusLog, "Memo1", "QPlainTextEdit"},
        {about, "Image1", "QLabel"},
        {about, "Label1", "QLabel"},
        {about, "Label2", "QLabel"},
    };
    for (const Named& control : controls) {
      // findChildren() searches at any depth and returns every match. Find() in the fixture would
      // not notice a second control of the same name, as it takes the first one it meets.
      const QList<QWidget*> found = control.window->findChildren<QWidget*>(QString::fromLatin1(control.name));
      QVERIFY2(found.size() == 1, qPrintable(control.window->objectName() + "." + control.name));
      // inherits() also accepts derived classes, so a row that says "QWidget" passes for any kind
      // of widget. A failure is reported as window and control, for example "TForm1.Label1".
      QVERIFY2(found.front()->inherits(control.kind), qPrintable(control.window->objectName() + "." + control.name));
    }
  }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// generated meta-object code, needed here because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
