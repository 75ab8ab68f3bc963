// The file browser and the output folder panel: filters and the mask, "Select all", folder
// changes and what they save.

#include <algorithm>
#include <filesystem>
#include <string>

#include <QTest>

#include "gui/drive_combo_box.h"
#include "state/free_space_text.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

namespace {

QStringList Names(const kelvra::gui::FileListBox& list) {
  QStringList names;
  for (int row = 0; row < list.count(); ++row) {
    names << list.item(row)->text();
  }
  return names;
}

// The user picks the drive that holds `folder` from a drive selector.
// "1234.56MB" as a number; -1 for any other text.
double MegabytesIn(const std::string& text) {
  if (!text.ends_with("MB")) {
    return -1;
  }
  return QString::fromStdString(text.substr(0, text.size() - 2)).toDouble();
}

// Setting the index from code does not send activated, which Qt keeps for a choice by the user, so
// the signal is sent by hand. That also makes picking the drive already shown count as a pick.
// Returns false when the box does not list the drive.
bool PickDriveOf(kelvra::gui::DriveComboBox& box, const std::string& folder) {
  const int index = box.findData(QString::fromStdString(kelvra::gui::DriveComboBox::DriveOf(folder)));
  if (index < 0) {
    return false;
  }
  box.setCurrentIndex(index);
  emit box.activated(index);
  return true;
}

// A program folder whose source folder holds one file of each kind.
void StartWithRoms(WindowFixture& fixture, std::string& roms) {
  roms = fixture.Dir().Folder("roms");
  for (const char* name : {"a.nds", "B.ZIP", "c.rar", "d.7z", "e.txt", "F.Nds"}) {
    kelvra::test::WriteText(roms + "/" + name, "x");
  }
  // A folder whose name fits the ROM mask. It must not turn up in the file list, so the lists
  // below count five entries and not six.
  fixture.Dir().Folder("roms/sub.nds");
  // The settings have to be there before the start, because the window takes its source folder
  // from them.
  fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\n");
  fixture.Start();
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one makes its own fixture, so no
// window, folder or setting is carried over from one test to the next.
class BrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void FiltersBuildTheMask() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::MainWindow& form = fixture.Form();
    QCOMPARE(form.FileTypeMask(), std::string("*.zip;*.rar;*.7z;*.nds"));
    auto* sourceFileList = Find<kelvra::gui::FileListBox>(form, "FileListBox1");
    // The text file is left out, while B.ZIP and F.Nds fit the mask although their case differs.
    QCOMPARE(Names(*sourceFileList), QStringList({"a.nds", "B.ZIP", "c.rar", "d.7z", "F.Nds"}));

    // Before the first activation the filters do nothing.
    auto* ndsFilterBox = Find<QCheckBox>(form, "CheckBox11");
    ndsFilterBox->click();
    QCOMPARE(form.FileTypeMask(), std::string("*.zip;*.rar;*.7z;*.nds"));
    // Ticks the box again, so that it agrees with the unchanged mask when the window is activated.
    ndsFilterBox->click();
    QVERIFY(fixture.ShowAndActivate());

    sourceFileList->item(0)->setSelected(true);
    ndsFilterBox->click();
    // The mask at start-up names nds last, but a rebuilt one puts it first, and each other type
    // brings its own semicolon in front. Without nds the mask therefore begins with a semicolon.
    QCOMPARE(form.FileTypeMask(), std::string(";*.zip;*.rar;*.7z"));
    QCOMPARE(Names(*sourceFileList), QStringList({"B.ZIP", "c.rar", "d.7z"}));
    // A new mask fills the list again, and the selection made above does not survive that.
    QVERIFY(sourceFileList->selectedItems().isEmpty());

    Find<QCheckBox>(form, "CheckBox13")->click();
    QCOMPARE(form.FileTypeMask(), std::string(";*.zip;*.7z"));
    ndsFilterBox->click();
    QCOMPARE(form.FileTypeMask(), std::string("*.nds;*.zip;*.7z"));
    ndsFilterBox->click();
    Find<QCheckBox>(form, "CheckBox12")->click();
    Find<QCheckBox>(form, "CheckBox14")->click();
    // With no type ticked the mask is empty, and an empty mask lists no file at all rather than
    // all of them.
    QCOMPARE(form.FileTypeMask(), std::string());
    QCOMPARE(sourceFileList->count(), 0);
    // The filters are never saved.
    QCOMPARE(fixture.SettingsText().find("*.zip"), std::string::npos);
  }

  void NamesThatAreNotUtf8CanBeOpenedAndBrowsed() {
    WindowFixture fixture;
    const std::string roms = fixture.Dir().Folder("roms");
    // Latin-1 names, as old archives and network shares bring them.
    const std::string rom = "caf\xe9.nds";
    const std::string folder = "\xe9t\xe9";
    kelvra::test::RomSpec spec;
    spec.usedSize = 0x10000;
    kelvra::test::WriteRom(roms + "/" + rom, spec);
    fixture.Dir().Folder("roms/" + folder);
    fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());

    auto* list = Find<kelvra::gui::FileListBox>(form, "FileListBox1");
    QCOMPARE(Names(*list), QStringList{QStringLiteral("caf\u00e9.nds")});
    // The row shows readable text, while NameAt gives back the bytes on disk. Opening the file by
    // the shown text would look for another name.
    QCOMPARE(list->NameAt(0), rom);
    list->item(0)->setSelected(true);
    Find<QAbstractButton>(form, "JvTransparentButton1")->click();
    // Keeps handling events while it waits for the run to end.
    QTRY_VERIFY(!form.Runs().Busy());
    QVERIFY(fixture.errors.empty());
    // The copy's name is built from the same raw bytes, and its size is the used part of the ROM.
    QCOMPARE(std::filesystem::file_size(roms + "/caf\xe9_trim.NDS"), std::uintmax_t{0x10000});

    auto* tree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1");
    const auto shown = tree->findItems(QStringLiteral("\u00e9t\u00e9"), Qt::MatchExactly);
    QCOMPARE(shown.size(), 1);
    // Sent by hand in place of a double click on the folder.
    emit tree->itemActivated(shown.front());
    // The tree opens the folder under its raw name, and the file list follows it there.
    QCOMPARE(tree->Directory(), roms + "/" + folder);
    QCOMPARE(list->Directory(), roms + "/" + folder);
  }

  void SelectAllKeepsTheFocusedEntry() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    Find<QCheckBox>(form, "CheckBox11")->click();
    auto* sourceFileList = Find<kelvra::gui::FileListBox>(form, "FileListBox1");
    QCOMPARE(sourceFileList->count(), 3);
    // Moves the focus without selecting the row, so the three selected entries counted below come
    // from the command alone.
    sourceFileList->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    Find<QAbstractButton>(form, "SpeedButton1")->click();
    const kelvra::SourceFileList entries = sourceFileList->Entries();
    QCOMPARE(entries.SelectedCount(), 3);
    QCOMPARE(entries.focusedIndex, 1);

    // The nds box is already off; turning off the other three leaves the list empty.
    Find<QCheckBox>(form, "CheckBox12")->click();
    Find<QCheckBox>(form, "CheckBox13")->click();
    Find<QCheckBox>(form, "CheckBox14")->click();
    Find<QAbstractButton>(form, "SpeedButton1")->click();  // an empty list: nothing
    QCOMPARE(sourceFileList->Entries().SelectedCount(), 0);
  }

  void SourceFolderIsSavedOnlyAfterStartUp() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string other = fixture.Dir().Folder("other");
    kelvra::test::WriteText(other + "/x.nds", "x");

    auto* sourceFolderTree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1");
    // The file list follows the tree even before the window is active, yet the saved start path
    // stays as it was.
    sourceFolderTree->SetDirectory(other);
    QCOMPARE(Names(*Find<kelvra::gui::FileListBox>(form, "FileListBox1")), QStringList({"x.nds"}));
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms);

    QVERIFY(fixture.ShowAndActivate());
    sourceFolderTree->SetDirectory(roms + "/sub.nds");
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms + "/sub.nds");
    // The opened folder is empty, so a count of 0 shows that the list moved along with the tree.
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->count(), 0);

    // Double-clicking an ancestor in the tree opens it.
    QListWidgetItem* parent = nullptr;
    // The tree also lists the folders above the current one, so the parent is looked up by the
    // text of its row.
    for (int row = 0; row < sourceFolderTree->count(); ++row) {
      if (sourceFolderTree->item(row)->text() == QStringLiteral("roms")) {
        parent = sourceFolderTree->item(row);
      }
    }
    QVERIFY(parent != nullptr);
    emit sourceFolderTree->itemActivated(parent);
    QCOMPARE(sourceFolderTree->Directory(), roms);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms);
  }

  void OutputFolderIsAlwaysSaved() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string out = fixture.Dir().Folder("out");
    kelvra::test::WriteText(out + "/README", "x");
    kelvra::test::WriteText(out + "/game.nds", "x");

    // Not yet activated, and "Use custom output path" unticked: saved all the same.
    Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2")->SetDirectory(out);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), out);
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), out);
    QCOMPARE(form.CurrentOptions().CustomOutputPath, out);
    // The README is listed as well, so the output list is not held to the ROM types as the source
    // list is.
    QCOMPARE(Names(*Find<kelvra::gui::FileListBox>(form, "FileListBox2")), QStringList({"game.nds", "README"}));
    QCOMPARE(Find<QLabel>(form, "Label7")->toolTip().toStdString(), out);
    QCOMPARE(Find<QLabel>(form, "Label6")->text(), QStringLiteral("Path : "));
  }

  void SourceDriveReturnsToItsFolderOrItsRoot() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    const std::string drive = kelvra::gui::DriveComboBox::DriveOf(roms);
    QCOMPARE(Find<kelvra::gui::DriveComboBox>(form, "DriveComboBox1")->Drive(), drive);

    // The drive remembers the folder last shown on it.
    QVERIFY(PickDriveOf(*Find<kelvra::gui::DriveComboBox>(form, "DriveComboBox1"), roms));
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->Directory(), roms);
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->count(), 5);

    // A remembered folder that is gone sends the tree to the drive's root, and that is saved.
    const std::string gone = fixture.Dir().Folder("gone");
    // Showing the folder makes it the one remembered for its drive; only then is it deleted, which
    // works because it is empty.
    Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->SetDirectory(gone);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), gone);
    std::filesystem::remove(gone);
    QVERIFY(PickDriveOf(*Find<kelvra::gui::DriveComboBox>(form, "DriveComboBox1"), gone));
    // Tree, file list and saved path all have to end up at the root, and no error may be reported
    // for the missing folder.
    QCOMPARE(Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox1")->Directory(), drive);
    QCOMPARE(Find<kelvra::gui::FileListBox>(form, "FileListBox1")->Directory(), drive);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), drive);
    QVERIFY(fixture.errors.empty());
  }

  void OutputDriveMovesTheTreeAndRefreshesTheFreeSpace() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    const std::string out = fixture.Dir().Folder("out");
    const std::string gone = fixture.Dir().Folder("gone");
    auto* outputFolderTree = Find<kelvra::gui::DirectoryListBox>(form, "DirectoryListBox2");
    // The folder has to be shown before it is deleted, or the drive would not remember it and the
    // pick below would not meet a missing folder.
    outputFolderTree->SetDirectory(gone);
    std::filesystem::remove(gone);

    // Before activation the tree moves but the free space is left as it is.
    auto* freeSpaceLabel = Find<QLabel>(form, "Label9");
    // A text that no refresh would write, so finding it again later shows that the label was not
    // touched.
    freeSpaceLabel->setText(QStringLiteral("stale"));
    QVERIFY(PickDriveOf(*Find<kelvra::gui::DriveComboBox>(form, "DriveComboBox2"), gone));
    const std::string drive = kelvra::gui::DriveComboBox::DriveOf(gone);
    QCOMPARE(outputFolderTree->Directory(), drive);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), drive);
    QCOMPARE(freeSpaceLabel->text(), QStringLiteral("stale"));

    QVERIFY(fixture.ShowAndActivate());
    outputFolderTree->SetDirectory(out);
    // Other processes may write to the same disk meanwhile: the label shows the free space
    // as it was at one of the moments around the pick.
    const double freeBefore = MegabytesIn(kelvra::FreeSpaceTextOf(out));
    QVERIFY(PickDriveOf(*Find<kelvra::gui::DriveComboBox>(form, "DriveComboBox2"), out));
    const double freeAfter = MegabytesIn(kelvra::FreeSpaceTextOf(out));
    QCOMPARE(outputFolderTree->Directory(), out);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), out);
    QCOMPARE(Find<QLabel>(form, "Label5")->text().toStdString(), out);
    const double shown = MegabytesIn(freeSpaceLabel->text().toStdString());
    QVERIFY2(shown >= std::min(freeBefore, freeAfter) && shown <= std::max(freeBefore, freeAfter),
             qPrintable(freeSpaceLabel->text()));
    // Text without this ending counts as -1, and three such values would pass the range check
    // above, so the ending is checked on its own.
    QVERIFY(freeSpaceLabel->text().endsWith(QStringLiteral("MB")));
    QVERIFY(fixture.errors.empty());
  }
};

// Makes the application object that the windows need and runs the slots of the class. The moc
// output is included below because the class is declared in this source file.
QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
