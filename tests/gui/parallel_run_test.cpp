// The window's runs with archives unpacked several at once: the log, the files and the list
// the user finds equal those of one archive after another; the number is an option of its own.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QSpinBox>
#include <QTest>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::WindowFixture;

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Trims the same mixed collection with one job and with two, and requires the same log, files and
// remaining selection from both. TrimWithJobs gives each run a fresh window and gathers what it
// left in an Outcome, with file contents reduced to digests. If a step fails or the run takes too
// long, it returns the Outcome unfilled, and the checks in the calling slot then fail. A second
// slot follows the job number between the settings file, the spin box and the options.
std::string Digest(const std::string& bytes) {
  // std::hash promises equal results only within one execution of a program, which is enough here
  // because both trees are built in the same process.
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

Tree Files(const std::string& folder) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // Keyed by the path below the folder, so that trees from two different temporary folders can
      // be equal.
      files[entry.path().lexically_relative(folder).string()] = Digest(kelvra::test::ReadText(entry.path().string()));
    }
  }
  return files;
}

std::vector<std::uint8_t> Rom(const char* title) {
  kelvra::test::RomSpec spec = kelvra::test::Rom256KiB(title);
  spec.capacity = 1;
  return kelvra::test::BuildRom(spec);
}

// Plain ROMs, every archive kind, a damaged zip and two archives whose ROMs share a name.
void WriteCollection(const std::string& folder) {
  using kelvra::ArchiveKind;
  using kelvra::test::FileEntry;
  kelvra::test::WriteBytes(folder + "/a.nds", Rom("ALPHA"));
  kelvra::test::WriteText(folder + "/a.sav", "alpha save");
  kelvra::test::WriteArchive(ArchiveKind::Zip, folder + "/b.zip",
                             {FileEntry("bravo.nds", Rom("BRAVO")), FileEntry("bravo.sav", "bravo save")});
  // This ROM and the one in f.zip share the name same.nds but not the title, so a mix-up between
  // archives unpacked at once would change a digest.
  kelvra::test::WriteArchive(ArchiveKind::SevenZip, folder + "/c.7z", {FileEntry("same.nds", Rom("CHARLIE"))});
  kelvra::test::WriteArchive(ArchiveKind::Rar, folder + "/d.rar", {FileEntry("delta.nds", Rom("DELTA"))});
  auto bad = kelvra::test::BuildStoredZip({{"echo.nds", Rom("ECHO"), {}}});
  // The entry is stored uncompressed, so flipping one byte spoils the ROM's data and leaves the
  // zip's directory readable.
  bad[1000] ^= 0xFF;
  kelvra::test::WriteBytes(folder + "/e.zip", bad);
  kelvra::test::WriteArchive(ArchiveKind::Zip, folder + "/f.zip", {FileEntry("same.nds", Rom("FOXTROT"))});
}

struct Outcome {
  std::vector<std::string> log;
  Tree roms;
  QStringList selected;
  // Starts as false so that a run given up early cannot pass for one that tidied up.
  bool tempEmpty = false;
  std::size_t runJobs = 0;  // what the run was given
};

// One trim of every entry in a window whose settings ask for `jobs`; paths shown as "DIR".
Outcome TrimWithJobs(int jobs) {
  WindowFixture fixture;
  const std::string roms = fixture.Dir().Folder("roms");
  WriteCollection(roms);
  fixture.WriteSettings("[PATHS]\nSTART PATH=" + roms + "\n[OPTIONS]\nJobs=" + std::to_string(jobs) + "\n");
  fixture.Start();
  kelvra::gui::MainWindow& form = fixture.Form();
  Outcome outcome;
  if (!fixture.ShowAndActivate()) {
    return outcome;
  }
  // Confirms that the window took the setting; otherwise both runs could use the same number and
  // prove nothing.
  if (fixture.Find<QSpinBox>("JobsSpinBox")->value() != jobs) {
    return outcome;
  }
  auto& list = *fixture.Find<kelvra::gui::FileListBox>("FileListBox1");
  list.selectAll();
  fixture.Find<QAbstractButton>("JvTransparentButton1")->click();
  // The wait keeps handling events, which lets the run's signals reach the window; it gives up
  // after 20 seconds.
  if (!QTest::qWaitFor([&] { return !form.Runs().Busy(); }, 20000)) {
    return outcome;
  }
  for (std::string line : fixture.LogLines()) {
    // Each fixture has its own folder, so its path is replaced wherever it occurs in a line before
    // the logs are compared.
    for (std::size_t at = line.find(fixture.Dir().Path()); at != std::string::npos;
         at = line.find(fixture.Dir().Path())) {
      line.replace(at, fixture.Dir().Path().size(), "DIR");
    }
    outcome.log.push_back(line);
  }
  outcome.roms = Files(roms);
  for (const QListWidgetItem* item : list.selectedItems()) {
    outcome.selected << item->text();
  }
  // Qt promises no order for the selected items.
  outcome.selected.sort();
  outcome.runJobs = form.State().jobs;
  outcome.tempEmpty =
      kelvra::test::ListTree(fixture.Program("TEMP")).empty() && !fs::exists(fixture.Program("TEMP.ahead"));
  return outcome;
}

}  // namespace

class ParallelRunTest : public QObject {
  Q_OBJECT

 private slots:
  void TrimEqualsTheOneByOneRun() {
    const Outcome serial = TrimWithJobs(1);
    const Outcome parallel = TrimWithJobs(2);
    // Two empty logs would compare equal, so the serial one must have lines.
    QVERIFY(!serial.log.empty());
    QCOMPARE(serial.runJobs, std::size_t{1});
    QCOMPARE(parallel.runJobs, std::size_t{2});
    QCOMPARE(parallel.log, serial.log);
    QCOMPARE(parallel.roms, serial.roms);
    QCOMPARE(parallel.selected, serial.selected);
    // Handled entries lose their selection; only the damaged zip keeps it.
    QCOMPARE(parallel.selected, QStringList{QStringLiteral("e.zip")});
    QVERIFY(serial.tempEmpty);
    QVERIFY(parallel.tempEmpty);
  }

  void TheNumberIsSavedAndShownAgain() {
    WindowFixture fixture;
    fixture.WriteSettings("[OPTIONS]\nJobs=3\n");
    fixture.Start();
    QVERIFY(fixture.ShowAndActivate());
    auto* box = fixture.Find<QSpinBox>("JobsSpinBox");
    QCOMPARE(box->value(), 3);
    box->setValue(1);
    QCOMPARE(fixture.Setting("OPTIONS", "Jobs"), std::string("1"));
    QCOMPARE(fixture.Form().Options()->Jobs(), std::size_t{1});
    // The spin box clamps 500 to its maximum, and the clamped 64 is what gets saved.
    box->setValue(500);  // beyond the range: the most it allows
    QCOMPARE(fixture.Setting("OPTIONS", "Jobs"), std::string("64"));
  }
};

QTEST_MAIN(ParallelRunTest)
#include "parallel_run_test.moc"
