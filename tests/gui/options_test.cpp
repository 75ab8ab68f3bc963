// The option controls of the main window bound to the options model: cascades, the guard,
// which key each change writes, and a failed write.

#include <QSignalSpy>
#include <QTest>

#include "gui/directory_list_box.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::WindowFixture;

// Clicks the option controls of a started main window and compares what the widgets show, what the
// settings file holds and what CurrentOptions reports, since the three may rightly differ. Each
// slot builds its own fixture, so no setting leaks from one to the next. Settings to be loaded are
// written before Start, and a change reaches the file only after ShowAndActivate.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void ChangesBeforeActivationWriteNothing() {
    WindowFixture fixture;
    fixture.Start();
    // Taken after Start, because start-up itself writes to the settings file; an earlier copy
    // would differ without any click.
    const std::string before = fixture.SettingsText();
    Find<QCheckBox>(fixture.Form(), "CheckBox3")->click();
    Find<QCheckBox>(fixture.Form(), "CheckBox15")->click();
    Find<kelvra::gui::RadioGroup>(fixture.Form(), "RadioGroup1")->Item(2)->click();
    QCOMPARE(fixture.SettingsText(), before);
    // The controls still show the change, and the runs see it.
    QVERIFY(Find<QCheckBox>(fixture.Form(), "CheckBox15")->isChecked());
    QVERIFY(fixture.Form().CurrentOptions().ShowLogAfter);
    QCOMPARE(fixture.Form().CurrentOptions().Separator, kelvra::NameSeparator::Underscore);
  }

  void ParentRestoresChildrenWithoutWritingThem() {
    WindowFixture fixture;
    // The two children get different stored values, 1 and 0, so that restoring them can be told
    // from ticking both or clearing both.
    fixture.WriteSettings("[RENAMER]\nRelease No=0\nBracket Release No=1\nDash Release No=0\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    auto* includeReleaseNumberBox = Find<QCheckBox>(form, "CheckBox3");
    auto* bracketReleaseNumberBox = Find<QCheckBox>(form, "CheckBox4");
    auto* dashReleaseNumberBox = Find<QCheckBox>(form, "CheckBox5");
    // The stored 1 does not show while the parent is off: the child is cleared and disabled.
    QVERIFY(!bracketReleaseNumberBox->isChecked());
    QVERIFY(!bracketReleaseNumberBox->isEnabled());
    QVERIFY(fixture.ShowAndActivate());
    QVERIFY(form.HandlersActive());

    includeReleaseNumberBox->click();
    // Ticking the parent brings back each child's stored value, so the bracket box returns ticked
    // and the dash box only enabled.
    QVERIFY(bracketReleaseNumberBox->isChecked() && bracketReleaseNumberBox->isEnabled());
    QVERIFY(!dashReleaseNumberBox->isChecked() && dashReleaseNumberBox->isEnabled());
    QCOMPARE(fixture.Setting("RENAMER", "Release No"), std::string("1"));

    // The user's own change of a child is saved; unticking the parent keeps the children's keys.
    dashReleaseNumberBox->click();
    QCOMPARE(fixture.Setting("RENAMER", "Dash Release No"), std::string("1"));
    includeReleaseNumberBox->click();
    // Clearing the children here is the parent's doing and not the user's choice, so their keys
    // must stay at 1. Were the cleared state saved, the next tick of the parent would have nothing
    // to restore.
    QVERIFY(!bracketReleaseNumberBox->isChecked() && !bracketReleaseNumberBox->isEnabled());
    QVERIFY(!dashReleaseNumberBox->isChecked() && !dashReleaseNumberBox->isEnabled());
    QCOMPARE(fixture.Setting("RENAMER", "Release No"), std::string("0"));
    QCOMPARE(fixture.Setting("RENAMER", "Bracket Release No"), std::string("1"));
    QCOMPARE(fixture.Setting("RENAMER", "Dash Release No"), std::string("1"));
    // The options follow the box as shown, not its key: the key still reads 1, yet the option is
    // off.
    QVERIFY(!form.CurrentOptions().BracketReleaseNumber);

    includeReleaseNumberBox->click();
    // Both come back ticked this time, because the dash key was changed from 0 to 1 by the click
    // above.
    QVERIFY(bracketReleaseNumberBox->isChecked() && dashReleaseNumberBox->isChecked());
    QVERIFY(form.CurrentOptions().DashReleaseNumber);
  }

  void EachControlWritesItsKey() {
    WindowFixture fixture;
    fixture.Start();
    QVERIFY(fixture.ShowAndActivate());
    kelvra::gui::MainWindow& form = fixture.Form();
    struct Case {
      QCheckBox* box;
      const char* section;
      const char* key;
    };
    // Both parents are ticked first, since Qt ignores click() on a disabled box and their children
    // would write nothing.
    Find<QCheckBox>(form, "CheckBox6")->click();
    Find<QCheckBox>(form, "CheckBox9")->click();
    // Children before their parents: unticking a parent disables them.
    const Case cases[] = {
        {Find<QCheckBox>(form, "CheckBox15"), "SETS", "StatusLog"},
        {Find<QCheckBox>(form, "CheckBox1"), "TRIM", "Permatrim"},
        {Find<QCheckBox>(form, "PaddingCheckBox"), "OPTIONS", "Padding Check"},
        {Find<QCheckBox>(form, "CheckBox8"), "RENAMER", "Bracket Country Code"},
        {Find<QCheckBox>(form, "CheckBox7"), "RENAMER", "Dash Country Code"},
        {Find<QCheckBox>(form, "CheckBox10"), "RENAMER", "Bracket Language Count"},
        {Find<QCheckBox>(form, "CheckBox6"), "RENAMER", "Country Code"},
        {Find<QCheckBox>(form, "CheckBox9"), "RENAMER", "Language Count"},
    };
    for (const Case& c : cases) {
      // The expected state is read before the click, so the check holds for either default: a
      // ticked box must write 0, an unticked one 1.
      const bool now = !c.box->isChecked();
      c.box->click();
      QVERIFY2(fixture.Setting(c.section, c.key) == (now ? "1" : "0"), c.key);
    }
    // The radio groups save the index of the chosen item: item 0 is stored as 0 and read back as
    // SevenZip, item 1 of the other group as 1 and FullStop.
    Find<kelvra::gui::RadioGroup>(form, "RadioGroup2")->Item(0)->click();
    QCOMPARE(fixture.Setting("SETS", "RepackAs"), std::string("0"));
    Find<kelvra::gui::RadioGroup>(form, "RadioGroup1")->Item(1)->click();
    QCOMPARE(fixture.Setting("RENAMER", "Seperator"), std::string("1"));
    QCOMPARE(form.CurrentOptions().RepackAs, kelvra::RepackChoice::SevenZip);
    QCOMPARE(form.CurrentOptions().Separator, kelvra::NameSeparator::FullStop);
  }

  void CustomOutputCascade() {
    WindowFixture fixture;
    fixture.WriteSettings("[PATHS]\nUse Custom=1\nIndividual=1\n[TRIM]\nPermatrim=1\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    auto* permanentTrimBox = Find<QCheckBox>(form, "CheckBox1");
    // Custom output rules out the permanent trim, so the box is off and disabled although its key
    // was loaded as 1.
    QVERIFY(!permanentTrimBox->isChecked() && !permanentTrimBox->isEnabled());
    auto* separateFoldersBox = Find<QCheckBox>(form, "JvCheckBox1");
    QVERIFY(separateFoldersBox->isEnabled());
    QVERIFY(fixture.ShowAndActivate());

    // Switching custom output off gives the permanent trim its stored 1 back.
    Find<QCheckBox>(form, "CheckBox2")->click();
    QVERIFY(permanentTrimBox->isChecked() && permanentTrimBox->isEnabled());
    QVERIFY(!Find<QLabel>(form, "Label5")->isEnabled());
    // Disabled, but still ticked, and its key untouched.
    QVERIFY(!separateFoldersBox->isEnabled() && separateFoldersBox->isChecked());
    QCOMPARE(fixture.Setting("PATHS", "Use Custom"), std::string("0"));
    QCOMPARE(fixture.Setting("PATHS", "Individual"), std::string("1"));
    QCOMPARE(fixture.Setting("TRIM", "Permatrim"), std::string("1"));

    Find<QCheckBox>(form, "CheckBox2")->click();
    QVERIFY(!permanentTrimBox->isChecked() && !permanentTrimBox->isEnabled());
    QVERIFY(Find<QLabel>(form, "Label5")->isEnabled() && separateFoldersBox->isEnabled());
    // The box was cleared by the cascade, so the stored choice survives for the next time custom
    // output is switched off.
    QCOMPARE(fixture.Setting("TRIM", "Permatrim"), std::string("1"));
    QVERIFY(!form.CurrentOptions().PermanentTrim);
    QVERIFY(form.CurrentOptions().UseCustomOutput);
  }

  void ALongOutputPathLosesItsMiddleAndTheTooltipGivesItWhole() {
    WindowFixture fixture;
    const std::string shortPath = fixture.Dir().Folder("out");
    // Long enough that the label cannot show it whole, which forces the shortening.
    const std::string longPath = fixture.Dir().Folder(
        "a-rather-long-folder-name-for-the-collection/another-long-folder-name-for-the-region/"
        "and-one-more-long-folder-name/Nintendo DS trimmed");
    fixture.WriteSettings("[PATHS]\nCustom Output=" + longPath + "\nUse Custom=1\n");
    fixture.Start();
    auto* label = Find<QLabel>(fixture.Form(), "Label5");
    const QString hint = QStringLiteral("This is the default output path for your trimmed roms.");
    const QString text = label->text();
    // U+2026 is the ellipsis. The first four characters and the last folder name must survive
    // around it, so the cut lies in the middle.
    QVERIFY2(text.contains(QChar(0x2026)) && text.endsWith(QStringLiteral("Nintendo DS trimmed")) &&
                 text.startsWith(QString::fromStdString(longPath).left(4)),
             qPrintable(text));
    // Measured with the label's own font, since the room a text needs depends on the font in use
    // and not on its number of characters.
    QVERIFY(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width());
    QCOMPARE(label->toolTip(), hint + QLatin1Char('\n') + QString::fromStdString(longPath));

    // A path that fits is shown whole, under the hint alone.
    QVERIFY(fixture.ShowAndActivate());
    // The label must follow a change of folder, and the second line of the tooltip must go once
    // nothing is cut.
    Find<kelvra::gui::DirectoryListBox>(fixture.Form(), "DirectoryListBox2")->SetDirectory(shortPath);
    QCOMPARE(label->text().toStdString(), shortPath);
    QCOMPARE(label->toolTip(), hint);
  }

  void ReadOnlySettingsFileShowsTheError() {
    WindowFixture fixture;
    fixture.WriteSettings("[SETS]\nStatusLog=0\n");
    // Locked only after the settings are written, and before Start, so that the window loads
    // StatusLog=0 from a file it cannot change.
    kelvra::test::MakeReadOnly(fixture.Program("KELVRA2.INI"));
    fixture.Start();
    fixture.errors.clear();  // start-up's write of "Custom Output" fails too
    QVERIFY(fixture.ShowAndActivate());
    Find<QCheckBox>(fixture.Form(), "CheckBox15")->click();
    // Exactly one message, as one click attempts one write; the errors of start-up were dropped
    // above so that they do not count.
    QCOMPARE(fixture.errors.size(), std::size_t{1});
    QCOMPARE(fixture.errors.front().toStdString(), "Unable to write to " + fixture.Program("KELVRA2.INI"));
    // A failed write does not undo the click: the box stays ticked while the file keeps its 0.
    QVERIFY(Find<QCheckBox>(fixture.Form(), "CheckBox15")->isChecked());
    QCOMPARE(fixture.Setting("SETS", "StatusLog"), std::string("0"));
  }
};

QTEST_MAIN(OptionsTest)
#include "options_test.moc"
