/*
 * Drives OptionsModel the way an options window does and compares the control states, the Snapshot
 * a run reads and the text left in the settings file. Load comes first, with the handlers
 * inactive; SetHandlersActive(true) then lets a change save its key and update dependent boxes.
 * During such a cascade the model switches the handlers off, so child boxes change without being
 * saved. Further tests cover failed saves, a listener that calls back into the model, snapshots
 * taken on another thread and the number of jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "state/options_model.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using C = OptionControl;
using test::ReadText;
using test::TempDir;
using test::WriteText;

// A model over a settings file in a fresh folder, loaded as start-up loads it.
class OptionsModelTest : public ::testing::Test {
 protected:
  // Empty text leaves the file as it is, so a first call without text runs with no settings file
  // at all. Passing false for activate stops at the state between loading and activation, in which
  // most changes are shown but not saved. The games folder becomes the custom output path when
  // none is stored.
  void Start(const std::string& settingsText = {}, bool activate = true) {
    if (!settingsText.empty()) {
      WriteText(path, settingsText);
    }
    model = std::make_unique<OptionsModel>(ini);
    model->Load(dir / "games");
    if (activate) {
      model->SetHandlersActive(true);
    }
  }
  // The marker tells a file that was not created from one that exists but is empty.
  [[nodiscard]] std::string File() const { return test::Exists(path) ? ReadText(path) : "<none>"; }

  TempDir dir;
  // Members are initialised in the order declared, and these initialisers depend on it: path needs
  // dir, and ini needs path.
  std::string path = dir / "KELVRA2.INI";
  IniFile ini{path};
  std::unique_ptr<OptionsModel> model;
};

TEST_F(OptionsModelTest, FirstStartWithoutASettingsFile) {
  Start({}, false);
  for (const C box :
       {C::ShowLogAfter, C::PermanentTrim, C::UseCustomOutput, C::SeparateFolders, C::IncludeReleaseNumber,
        C::BracketReleaseNumber, C::DashReleaseNumber, C::IncludeCountryCode, C::BracketCountryCode,
        C::ThreeLetterCountryCode, C::IncludeLanguageCount, C::BracketLanguageCount}) {
    EXPECT_FALSE(model->Checked(box)) << static_cast<int>(box);
  }
  // Index 3 is DontRepack and index 0 is Space, the defaults for absent keys.
  EXPECT_EQ(model->ChoiceIndex(C::RepackAs), 3);
  EXPECT_EQ(model->ChoiceIndex(C::Separator), 0);
  EXPECT_EQ(model->CustomOutputPath(), dir / "games");
  // PermanentTrim is available because UseCustomOutput is off, while SeparateFolders and the path
  // label need it on. The other disabled boxes wait for their own parent.
  EXPECT_TRUE(model->Enabled(C::PermanentTrim));
  EXPECT_TRUE(model->Enabled(C::IncludeReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::SeparateFolders));
  EXPECT_FALSE(model->Enabled(C::OutputPathLabel));
  EXPECT_FALSE(model->Enabled(C::BracketReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::ThreeLetterCountryCode));
  EXPECT_FALSE(model->Enabled(C::BracketLanguageCount));
  EXPECT_FALSE(model->HandlersActive());
  EXPECT_EQ(File(), "<none>") << "loading writes nothing";
}

TEST_F(OptionsModelTest, TickingAParentRestoresItsChildrenWithoutSavingThem) {
  // The child is stored as 1 under a parent stored as 0: it shows unticked and disabled, but its
  // key remains in the file.
  Start("[RENAMER]\nRelease No=0\nBracket Release No=1\n");
  EXPECT_FALSE(model->Checked(C::BracketReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::BracketReleaseNumber));

  // Ticking the parent reads the children back from the file. Bracket Release No=1 returns as a
  // tick, while the dash box has no key and stays off, though it becomes enabled.
  model->SetChecked(C::IncludeReleaseNumber, true);
  EXPECT_TRUE(model->Checked(C::BracketReleaseNumber));
  EXPECT_TRUE(model->Enabled(C::BracketReleaseNumber));
  EXPECT_FALSE(model->Checked(C::DashReleaseNumber));
  EXPECT_TRUE(model->Enabled(C::DashReleaseNumber));
  // Only the parent's key changed. A Dash Release No line here would mean the cascade had saved a
  // child.
  EXPECT_EQ(File(), "[RENAMER]\nRelease No=1\nBracket Release No=1\n");
  EXPECT_TRUE(model->HandlersActive());
}

TEST_F(OptionsModelTest, UntickingAParentKeepsTheChildrensKeysForNextTime) {
  Start();
  model->SetChecked(C::IncludeCountryCode, true);
  model->SetChecked(C::BracketCountryCode, true);
  model->SetChecked(C::ThreeLetterCountryCode, true);
  // Leaves one child stored as 0 and the other as 1, so the restore at the end can be told from
  // setting both alike.
  model->SetChecked(C::BracketCountryCode, false);
  EXPECT_EQ(File(), "[RENAMER]\nCountry Code=1\nBracket Country Code=0\nDash Country Code=1\n");

  // Unticking clears and disables the children on screen, but their keys keep 0 and 1. That is
  // what lets the next tick bring back the same pair.
  model->SetChecked(C::IncludeCountryCode, false);
  EXPECT_FALSE(model->Checked(C::ThreeLetterCountryCode));
  EXPECT_FALSE(model->Enabled(C::ThreeLetterCountryCode));
  EXPECT_FALSE(model->Enabled(C::BracketCountryCode));
  EXPECT_EQ(File(), "[RENAMER]\nCountry Code=0\nBracket Country Code=0\nDash Country Code=1\n");

  model->SetChecked(C::IncludeCountryCode, true);
  EXPECT_FALSE(model->Checked(C::BracketCountryCode));
  EXPECT_TRUE(model->Checked(C::ThreeLetterCountryCode));
}

TEST_F(OptionsModelTest, EachParentHasItsOwnChildren) {
  // Every child is stored as 1 and no parent is stored, so a box that shows a tick must have been
  // restored by its own parent.
  Start(
      "[RENAMER]\nBracket Release No=1\nDash Release No=1\nBracket Country Code=1\nDash Country Code=1\n"
      "Bracket Language Count=1\n");
  model->SetChecked(C::IncludeLanguageCount, true);
  EXPECT_TRUE(model->Checked(C::BracketLanguageCount));
  EXPECT_FALSE(model->Checked(C::BracketReleaseNumber));
  EXPECT_FALSE(model->Checked(C::BracketCountryCode));
  model->SetChecked(C::IncludeReleaseNumber, true);
  EXPECT_TRUE(model->Checked(C::BracketReleaseNumber));
  EXPECT_TRUE(model->Checked(C::DashReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::ThreeLetterCountryCode));
}

TEST_F(OptionsModelTest, UseCustomOutputHidesAStoredPermanentTrim) {
  Start("[PATHS]\nUse Custom=1\n[TRIM]\nPermatrim=1\n");
  EXPECT_FALSE(model->Checked(C::PermanentTrim));
  EXPECT_FALSE(model->Enabled(C::PermanentTrim));
  EXPECT_TRUE(model->Enabled(C::SeparateFolders));
  EXPECT_TRUE(model->Enabled(C::OutputPathLabel));

  // Turning custom output off reads Permatrim from the file again, which is why the tick returns.
  // The file must still hold Permatrim=1, since hiding the tick did not write a 0.
  model->SetChecked(C::UseCustomOutput, false);
  EXPECT_TRUE(model->Checked(C::PermanentTrim));
  EXPECT_TRUE(model->Enabled(C::PermanentTrim));
  EXPECT_FALSE(model->Enabled(C::SeparateFolders));
  EXPECT_FALSE(model->Enabled(C::OutputPathLabel));
  EXPECT_EQ(File(), "[PATHS]\nUse Custom=0\n[TRIM]\nPermatrim=1\n");

  model->SetChecked(C::UseCustomOutput, true);
  EXPECT_FALSE(model->Checked(C::PermanentTrim));
  EXPECT_FALSE(model->Enabled(C::PermanentTrim));
  EXPECT_EQ(File(), "[PATHS]\nUse Custom=1\n[TRIM]\nPermatrim=1\n");
}

TEST_F(OptionsModelTest, SeparateFoldersKeepsItsTickWhileDisabled) {
  Start("[PATHS]\nUse Custom=1\n");
  model->SetChecked(C::SeparateFolders, true);
  // Unlike PermanentTrim, this box is disabled without losing its tick, so the snapshot still
  // reports it and Individual=1 stays stored.
  model->SetChecked(C::UseCustomOutput, false);
  EXPECT_TRUE(model->Checked(C::SeparateFolders));
  EXPECT_FALSE(model->Enabled(C::SeparateFolders));
  EXPECT_TRUE(model->Snapshot().SeparateFolders);
  EXPECT_EQ(File(), "[PATHS]\nUse Custom=0\nIndividual=1\n");
  // A disabled box cannot be changed.
  model->SetChecked(C::SeparateFolders, false);
  EXPECT_TRUE(model->Checked(C::SeparateFolders));
}

TEST_F(OptionsModelTest, ChangesBeforeActivationAreShownButNotSaved) {
  Start({}, false);
  model->SetChecked(C::ShowLogAfter, true);
  model->SetChecked(C::IncludeReleaseNumber, true);
  model->SetChoice(C::Separator, 2);
  model->SourceFolderChanged(dir / "elsewhere");
  EXPECT_TRUE(model->Checked(C::ShowLogAfter));
  EXPECT_TRUE(model->Checked(C::IncludeReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::BracketReleaseNumber)) << "no cascade without the handlers";
  EXPECT_EQ(model->ChoiceIndex(C::Separator), 2);
  EXPECT_EQ(File(), "<none>");

  // Activation does not write out the earlier changes: the file afterwards holds just START PATH.
  // The same folder is passed a second time, so the call made while inactive must not make this
  // one count as already saved.
  model->SetHandlersActive(true);
  model->SourceFolderChanged(dir / "elsewhere");
  EXPECT_EQ(File(), "[PATHS]\nSTART PATH=" + dir / "elsewhere" + "\n");
}

TEST_F(OptionsModelTest, TheOutputFolderIsSavedWhateverTheGuard) {
  Start({}, false);
  // Unlike SourceFolderChanged, this call writes while the handlers are inactive. The shown path,
  // the snapshot and the file must all agree afterwards.
  model->OutputFolderChanged(dir / "out");
  EXPECT_EQ(model->CustomOutputPath(), dir / "out");
  EXPECT_EQ(model->Snapshot().CustomOutputPath, dir / "out");
  EXPECT_EQ(File(), "[PATHS]\nCustom Output=" + dir / "out" + "\n");
}

// A control and the whole file text expected after changing it, so a stray extra key fails the
// case as well.
struct KeyCase {
  C control;
  const char* expected;
};

// Prints the enum's number, because OptionControl has no text form here.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "control " << static_cast<int>(c.control);
}

class SimpleOptionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SimpleOptionKeys, EachControlWritesItsOwnKey) {
  TempDir dir;
  IniFile ini(dir / "KELVRA2.INI");
  OptionsModel model(ini);
  model.Load(dir.Path());
  model.SetHandlersActive(true);
  if (IsChoiceGroup(GetParam().control)) {
    // Index 1 differs from both defaults, 3 and 0. Choosing the value already set would write
    // nothing and leave no file to compare.
    model.SetChoice(GetParam().control, 1);
  } else {
    // Parents first, so a child box is enabled.
    model.SetChecked(C::UseCustomOutput, true);
    model.SetChecked(C::IncludeReleaseNumber, true);
    model.SetChecked(C::IncludeCountryCode, true);
    model.SetChecked(C::IncludeLanguageCount, true);
    // Ticking the parents saved their keys. Emptying the file drops them, so what follows holds
    // the key of the tested control alone.
    test::WriteText(dir / "KELVRA2.INI", "");
    model.SetChecked(GetParam().control, true);
  }
  EXPECT_EQ(ReadText(dir / "KELVRA2.INI"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, SimpleOptionKeys,
                         ::testing::Values(KeyCase{C::ShowLogAfter, "[SETS]\nStatusLog=1\n"},
                                           KeyCase{C::RepackAs, "[SETS]\nRepackAs=1\n"},
                                           KeyCase{C::SeparateFolders, "[PATHS]\nIndividual=1\n"},
                                           KeyCase{C::BracketReleaseNumber, "[RENAMER]\nBracket Release No=1\n"},
                                           KeyCase{C::DashReleaseNumber, "[RENAMER]\nDash Release No=1\n"},
                                           KeyCase{C::BracketCountryCode, "[RENAMER]\nBracket Country Code=1\n"},
                                           KeyCase{C::ThreeLetterCountryCode, "[RENAMER]\nDash Country Code=1\n"},
                                           KeyCase{C::BracketLanguageCount, "[RENAMER]\nBracket Language Count=1\n"},
                                           KeyCase{C::Separator, "[RENAMER]\nSeperator=1\n"}));

// Kept apart from SimpleOptionKeys, because that test ticks UseCustomOutput first, which disables
// this box.
TEST_F(OptionsModelTest, PermanentTrimWritesPermatrim) {
  Start();
  model->SetChecked(C::PermanentTrim, true);
  EXPECT_EQ(File(), "[TRIM]\nPermatrim=1\n");
}

TEST_F(OptionsModelTest, ChoicesAreKeptInRange) {
  Start();
  // 7 is clamped to 3 before it is compared with the current choice, so it counts as no change and
  // nothing is written. Below, -4 becomes -1, and that clamped value is what gets stored.
  model->SetChoice(C::RepackAs, 7);
  EXPECT_EQ(model->ChoiceIndex(C::RepackAs), 3);
  EXPECT_EQ(File(), "<none>") << "3 was already chosen";
  model->SetChoice(C::RepackAs, -4);
  EXPECT_EQ(model->ChoiceIndex(C::RepackAs), -1);
  EXPECT_EQ(File(), "[SETS]\nRepackAs=-1\n");
  // Each setter accepts its own kind of control: a check box has no choice index, and a choice
  // group has no tick.
  EXPECT_THROW(model->SetChoice(C::ShowLogAfter, 1), std::invalid_argument);
  EXPECT_THROW(model->SetChecked(C::RepackAs, true), std::invalid_argument);
}

TEST_F(OptionsModelTest, AReadOnlySettingsFileRaisesTheErrorAndKeepsTheOldValue) {
  Start("[SETS]\nStatusLog=0\n");
  test::MakeReadOnly(path);
  // Caught by hand rather than with EXPECT_THROW, because the message with the file's path is
  // checked too.
  try {
    model->SetChecked(C::ShowLogAfter, true);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_TRUE(model->Checked(C::ShowLogAfter)) << "the control keeps its new state";
  EXPECT_TRUE(model->Snapshot().ShowLogAfter);
  EXPECT_EQ(File(), "[SETS]\nStatusLog=0\n");

  // A second model on the same file stands for the next start. It knows only what was stored, so
  // the unsaved tick is gone.
  OptionsModel next(ini);
  next.Load(dir.Path());
  EXPECT_FALSE(next.Checked(C::ShowLogAfter)) << "the next start shows the old value";
}

TEST_F(OptionsModelTest, AFailedSaveStillLeavesTheChildrenConsistent) {
  Start("[RENAMER]\nRelease No=1\nBracket Release No=1\n");
  ASSERT_TRUE(model->Checked(C::BracketReleaseNumber));
  test::MakeReadOnly(path);
  // The save fails, yet the cascade has to finish before the error leaves SetChecked. Otherwise a
  // snapshot could report a bracket option under a parent that is off, or the handlers could stay
  // inactive and later changes would go unsaved.
  EXPECT_THROW(model->SetChecked(C::IncludeReleaseNumber, false), IoError);
  EXPECT_FALSE(model->Checked(C::IncludeReleaseNumber));
  EXPECT_FALSE(model->Checked(C::BracketReleaseNumber));
  EXPECT_FALSE(model->Enabled(C::BracketReleaseNumber));
  EXPECT_TRUE(model->HandlersActive());
  EXPECT_FALSE(model->Snapshot().BracketReleaseNumber);

  // The same rule for the other cascade: SeparateFolders becomes enabled and PermanentTrim
  // disabled although nothing reached the file.
  EXPECT_THROW(model->SetChecked(C::UseCustomOutput, true), IoError);
  EXPECT_TRUE(model->Enabled(C::SeparateFolders));
  EXPECT_FALSE(model->Enabled(C::PermanentTrim));
  EXPECT_EQ(File(), "[RENAMER]\nRelease No=1\nBracket Release No=1\n");
}

// Binds the model as a window does: every notification is echoed back as the widget's own
// change event, with the state the widget now shows.
TEST_F(OptionsModelTest, AWidgetEchoDuringACascadeSavesNothingMore) {
  Start("[RENAMER]\nBracket Release No=1\n");
  std::vector<std::pair<C, bool>> seen;
  model->SetListener([&](C control) {
    // The handler state is recorded at the moment of the notification, because it is active again
    // once SetChecked returns.
    seen.emplace_back(control, model->HandlersActive());
    if (IsCheckBox(control)) {
      // The echo passes the value already shown. For the parent it arrives with the handlers
      // active, so it must end without another notification, or the two calls would recurse
      // forever.
      model->SetChecked(control, model->Checked(control));
    }
  });
  model->SetChecked(C::IncludeReleaseNumber, true);
  // The new key is appended behind the existing one in its section. The dash box was echoed as
  // well but leaves no key.
  EXPECT_EQ(File(), "[RENAMER]\nBracket Release No=1\nRelease No=1\n");
  ASSERT_FALSE(seen.empty());
  // The parent is announced first, while the handlers are still active; the children follow with
  // them off.
  EXPECT_EQ(seen.front(), std::make_pair(C::IncludeReleaseNumber, true));
  bool sawBracket = false;
  for (const auto& [control, active] : seen) {
    if (control == C::BracketReleaseNumber) {
      sawBracket = true;
      EXPECT_FALSE(active) << "children change while the guard is off";
    }
  }
  EXPECT_TRUE(sawBracket);
}

TEST_F(OptionsModelTest, LoadNotifiesEveryControl) {
  std::vector<C> seen;
  // Built here instead of through Start, which loads at once, because the listener has to be set
  // before Load to hear its notifications.
  model = std::make_unique<OptionsModel>(ini);
  model->SetListener([&](C control) { seen.push_back(control); });
  model->Load(dir.Path());
  EXPECT_EQ(seen.size(), kOptionControlCount);
}

TEST_F(OptionsModelTest, StartOutputFolderReportsAFolderThatIsGone) {
  // The division binds tighter than the plus signs, so the path is joined first and then placed in
  // the text.
  Start("[PATHS]\nCustom Output=" + dir / "removed" + "\n");
  StatusLog log;
  const auto choice = model->StartOutputFolder(dir / "games", log);
  EXPECT_FALSE(choice.opened);
  EXPECT_EQ(choice.folder, dir / "games");
  ASSERT_EQ(log.Lines().size(), 1U);
  EXPECT_EQ(log.Lines()[0], "Error : Couldn't open last output folder.");

  const std::string out = dir.Folder("out");
  // The new folder exists, so the same question now succeeds. A fresh log shows that success adds
  // no line.
  model->OutputFolderChanged(out);
  StatusLog quiet;
  EXPECT_TRUE(model->StartOutputFolder(dir / "games", quiet).opened);
  EXPECT_EQ(quiet.Count(), 0U);
}

// A run on another thread reads the options entry by entry; it must never see a cascade
// halfway, such as a child still ticked under a parent just unticked.
TEST_F(OptionsModelTest, SnapshotsNeverShowACascadeHalfway) {
  // Both cascades need stored ticks to restore. Without them the boxes would stay off and a
  // half-done update would leave nothing for the reader to notice.
  Start("[RENAMER]\nBracket Release No=1\nDash Release No=1\n[TRIM]\nPermatrim=1\n");
  std::atomic<bool> stop{false};
  std::atomic<int> broken{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const RunOptions o = model->Snapshot();
      // The two rules a snapshot must keep: no release child without its parent, and no permanent
      // trim together with custom output.
      if ((o.BracketReleaseNumber || o.DashReleaseNumber) && !o.IncludeReleaseNumber) {
        ++broken;
      }
      if (o.UseCustomOutput && o.PermanentTrim) {
        ++broken;
      }
      ++reads;
    }
  });
  // Even rounds tick both boxes and odd rounds untick them, so round 0 restores the children and
  // round 1 clears them again.
  for (int i = 0; i < 100; ++i) {
    model->SetChecked(C::IncludeReleaseNumber, i % 2 == 0);
    model->SetChecked(C::UseCustomOutput, i % 2 == 0);
  }
  // The writer may finish before the reader has got far, so the test waits for at least 1000
  // snapshots before stopping.
  while (reads.load() < 1000) {
    std::this_thread::yield();
  }
  // The reader must be joined before the counters it captured by reference go out of scope;
  // destroying a joinable std::thread would also end the program.
  stop = true;
  reader.join();
  EXPECT_EQ(broken.load(), 0);
}

// The archives a run unpacks at once: the stored number when it is one a run can use, else the cores.
TEST_F(OptionsModelTest, JobsAreReadSavedAndKeptInRange) {
  // A stored number is usable from 1 to 64. One outside that range is not clamped but replaced by
  // DefaultJobs(), so 65 does not become 64. The last case has no Jobs key at all.
  const struct {
    const char* stored;
    std::size_t jobs;
  } cases[] = {{"Jobs=3", 3},
               {"Jobs=1", 1},
               {"Jobs=0", DefaultJobs()},
               {"Jobs=-2", DefaultJobs()},
               {"Jobs=65", DefaultJobs()},
               {"Jobs=many", DefaultJobs()},
               {"Padding Check=1", DefaultJobs()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Start(std::string("[OPTIONS]\r\n") + c.stored + "\r\n", false);
    EXPECT_EQ(model->Jobs(), c.jobs);
  }
  EXPECT_GE(DefaultJobs(), 1U);

  Start("[OPTIONS]\r\nJobs=3\r\n", false);
  model->SetJobs(2);  // before the window is active: shown, not saved
  EXPECT_EQ(model->Jobs(), 2U);
  EXPECT_EQ(File(), "[OPTIONS]\r\nJobs=3\r\n");
  model->SetHandlersActive(true);
  model->SetJobs(5);
  EXPECT_EQ(model->Jobs(), 5U);
  // The fallback 0 can't be mistaken for a saved value, so a missing key fails the check.
  EXPECT_EQ(ini.ReadInteger("OPTIONS", "Jobs", 0), 5);
  // SetJobs clamps where loading falls back: 0 becomes 1 and 1000 becomes 64, and the clamped
  // number is what is stored.
  model->SetJobs(0);
  EXPECT_EQ(model->Jobs(), 1U);
  model->SetJobs(1000);
  EXPECT_EQ(model->Jobs(), 64U);
  EXPECT_EQ(ini.ReadInteger("OPTIONS", "Jobs", 0), 64);
}

}  // namespace
}  // namespace kelvra
