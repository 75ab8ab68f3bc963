// The file browser and the output folder panel: filters and the mask, "Select all", folder
// changes and what they save.

#include <filesystem>

#include <QTest>

#include "gui/drive_combo_box.h"
#include "state/free_space_text.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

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
  fixture.Dir().Folder("roms/sub.nds");
  fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\n");
  fixture.Start();
}

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void FiltersBuildTheMask() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::TForm1& form = fixture.Form();
    QCOMPARE(form.FileTypeMask(), std::string("*.zip;*.rar;*.7z;*.nds"));
    QCOMPARE(Names(*form.FileListBox1), QStringList({"a.nds", "B.ZIP", "c.rar", "d.7z", "F.Nds"}));

    // Before the first activation the filters do nothing.
    form.CheckBox11->click();
    QCOMPARE(form.FileTypeMask(), std::string("*.zip;*.rar;*.7z;*.nds"));
    form.CheckBox11->click();
    QVERIFY(fixture.ShowAndActivate());

    form.FileListBox1->item(0)->setSelected(true);
    form.CheckBox11->click();
    QCOMPARE(form.FileTypeMask(), std::string(";*.zip;*.rar;*.7z"));
    QCOMPARE(Names(*form.FileListBox1), QStringList({"B.ZIP", "c.rar", "d.7z"}));
    QVERIFY(form.FileListBox1->selectedItems().isEmpty());

    form.CheckBox13->click();
    QCOMPARE(form.FileTypeMask(), std::string(";*.zip;*.7z"));
    form.CheckBox11->click();
    QCOMPARE(form.FileTypeMask(), std::string("*.nds;*.zip;*.7z"));
    form.CheckBox11->click();
    form.CheckBox12->click();
    form.CheckBox14->click();
    QCOMPARE(form.FileTypeMask(), std::string());
    QCOMPARE(form.FileListBox1->count(), 0);
    // The filters are never saved.
    QCOMPARE(fixture.SettingsText().find("*.zip"), std::string::npos);
  }

  void SelectAllKeepsTheFocusedEntry() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    form.CheckBox11->click();
    QCOMPARE(form.FileListBox1->count(), 3);
    form.FileListBox1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    form.SpeedButton1->click();
    const kelvra::SourceFileList entries = form.FileListBox1->Entries();
    QCOMPARE(entries.SelectedCount(), 3);
    QCOMPARE(entries.focusedIndex, 1);

    form.CheckBox12->click();
    form.CheckBox13->click();
    form.CheckBox14->click();
    form.SpeedButton1->click();  // an empty list: nothing
    QCOMPARE(form.FileListBox1->Entries().SelectedCount(), 0);
  }

  void SourceFolderIsSavedOnlyAfterStartUp() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::TForm1& form = fixture.Form();
    const std::string other = fixture.Dir().Folder("other");
    kelvra::test::WriteText(other + "/x.nds", "x");

    form.DirectoryListBox1->SetDirectory(other);
    QCOMPARE(Names(*form.FileListBox1), QStringList({"x.nds"}));
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms);

    QVERIFY(fixture.ShowAndActivate());
    form.DirectoryListBox1->SetDirectory(roms + "/sub.nds");
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms + "/sub.nds");
    QCOMPARE(form.FileListBox1->count(), 0);

    // Double-clicking an ancestor in the tree opens it.
    QListWidgetItem* parent = nullptr;
    for (int row = 0; row < form.DirectoryListBox1->count(); ++row) {
      if (form.DirectoryListBox1->item(row)->text() == QStringLiteral("roms")) {
        parent = form.DirectoryListBox1->item(row);
      }
    }
    QVERIFY(parent != nullptr);
    emit form.DirectoryListBox1->itemActivated(parent);
    QCOMPARE(form.DirectoryListBox1->Directory(), roms);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), roms);
  }

  void OutputFolderIsAlwaysSaved() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    const std::string out = fixture.Dir().Folder("out");
    kelvra::test::WriteText(out + "/README", "x");
    kelvra::test::WriteText(out + "/game.nds", "x");

    // Not yet activated, and "Use custom output path" unticked: saved all the same.
    form.DirectoryListBox2->SetDirectory(out);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), out);
    QCOMPARE(form.Label5->text().toStdString(), out);
    QCOMPARE(form.CurrentOptions().CustomOutputPath, out);
    QCOMPARE(Names(*form.FileListBox2), QStringList({"game.nds", "README"}));
    QCOMPARE(form.Label7->toolTip().toStdString(), out);
    QCOMPARE(form.Label6->text(), QStringLiteral("Path : "));
  }

  void SourceDriveReturnsToItsFolderOrItsRoot() {
    WindowFixture fixture;
    std::string roms;
    StartWithRoms(fixture, roms);
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    const std::string drive = kelvra::gui::DriveComboBox::DriveOf(roms);
    QCOMPARE(form.DriveComboBox1->Drive(), drive);

    // The drive remembers the folder last shown on it.
    QVERIFY(PickDriveOf(*form.DriveComboBox1, roms));
    QCOMPARE(form.DirectoryListBox1->Directory(), roms);
    QCOMPARE(form.FileListBox1->count(), 5);

    // A remembered folder that is gone sends the tree to the drive's root, and that is saved.
    const std::string gone = fixture.Dir().Folder("gone");
    form.DirectoryListBox1->SetDirectory(gone);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), gone);
    std::filesystem::remove(gone);
    QVERIFY(PickDriveOf(*form.DriveComboBox1, gone));
    QCOMPARE(form.DirectoryListBox1->Directory(), drive);
    QCOMPARE(form.FileListBox1->Directory(), drive);
    QCOMPARE(fixture.Setting("PATHS", "START PATH"), drive);
    QVERIFY(fixture.errors.empty());
  }

  void OutputDriveMovesTheTreeAndRefreshesTheFreeSpace() {
    WindowFixture fixture;
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    const std::string out = fixture.Dir().Folder("out");
    const std::string gone = fixture.Dir().Folder("gone");
    form.DirectoryListBox2->SetDirectory(gone);
    std::filesystem::remove(gone);

    // Before activation the tree moves but the free space is left as it is.
    form.Label9->setText(QStringLiteral("stale"));
    QVERIFY(PickDriveOf(*form.DriveComboBox2, gone));
    const std::string drive = kelvra::gui::DriveComboBox::DriveOf(gone);
    QCOMPARE(form.DirectoryListBox2->Directory(), drive);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), drive);
    QCOMPARE(form.Label9->text(), QStringLiteral("stale"));

    QVERIFY(fixture.ShowAndActivate());
    form.DirectoryListBox2->SetDirectory(out);
    QVERIFY(PickDriveOf(*form.DriveComboBox2, out));
    QCOMPARE(form.DirectoryListBox2->Directory(), out);
    QCOMPARE(fixture.Setting("PATHS", "Custom Output"), out);
    QCOMPARE(form.Label5->text().toStdString(), out);
    QCOMPARE(form.Label9->text().toStdString(), kelvra::FreeSpaceTextOf(out));
    QVERIFY(form.Label9->text().endsWith(QStringLiteral("MB")));
    QVERIFY(fixture.errors.empty());
  }
};

QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
