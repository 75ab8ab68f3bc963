// Start-up and shutdown of the main window, and the events that keep the options and the
// two folder browsers in step.

#include <exception>

#include "app/free_space_text.h"
#include "app/ui/main_form.h"
#include "app/ui/wallpaper_files.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace kelvra::ui {

// Later steps use what earlier ones set: the program folder must be known before the browsers, the
// temp folder and the wallpapers that take their paths from it.
void TForm1::FormCreate() {
  // An error in a step is shown and ends the sequence there; the window runs on with what
  // was set up so far.
  try {
    ShowLogView();
    // A folder given by the environment wins; an empty one falls back to the executable's own
    // folder.
    state_.SetProgramFolder(environment_.programFolder.empty() ? ExecutableFolder() : environment_.programFolder);
    // Stays off through start-up; FormActivate turns it on.
    handlersActive_ = false;

    const std::string programFolder = WithoutTrailingSeparator(state_.ProgramFolder);
    DirectoryListBox1->SetDirectory(programFolder);

    // Read back from the browser, so the check, the free space text and the second browser use the
    // folder it really holds.
    const std::string output = DirectoryListBox1->Directory();
    if (FolderCanBeOpened(output)) {
      Label9->setText(QString::fromStdString(FreeSpaceTextOf(output)));
      DirectoryListBox2->SetDirectory(output);
    } else {
      Label9->setText(QStringLiteral("Error (DM)"));
      state_.StatusLog.AppendLogLine("Error : Couldn't open last output folder.");
      DirectoryListBox2->SetDirectory(DirectoryListBox1->Directory());
    }

    state_.StatusLog.AppendLogLine("Kelvra 2.0 started");
    state_.StatusLog.AppendLogLine("Starting path = " + DirectoryListBox1->Directory());

    if (!FolderCanBeOpened(state_.TempFolder)) {
      try {
        CreateFolders(state_.TempFolder);
      } catch (const IoError&) {
        // Reported by nothing but the line below; the runs meet the missing folder later.
      }
      state_.StatusLog.AppendLogLine("Created temp folder");
    }
    state_.UntrimmedTotal = 0;
    state_.TrimmedTotal = 0;
    EnableCommands();
    // Asked again because the creation above may have failed with its error swallowed; a temp
    // folder that cannot be opened is left alone.
    if (FolderCanBeOpened(state_.TempFolder)) {
      ClearFolder(state_.TempFolder);
    }

    const std::pair<const char*, WallpaperWidget*> areas[] = {
        {kWindowWallpaper, ClientArea}, {kRenamingWallpaper, RenamingPanel}, {kTrimmingWallpaper, TrimmingPanel}};
    for (const auto& [baseName, area] : areas) {
      for (const std::string& file : WallpaperFiles(state_.ProgramFolder, baseName)) {
        area->SetWallpaper(LoadPicture(file));
      }
    }

    setGeometry(kDesignedGeometry);
    state_.StatusLog.AppendLogLine("Kelvra 2.0 initialized and ready");
    ShowOutputView();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }
  // Outside the try, so options_ gets a snapshot even when a step above threw.
  UpdateOptionsSnapshot();
}

void TForm1::FormDestroy() {
  handlersActive_ = false;
}

// Undoes the switch-off in FormCreate; setting it again on a later activation changes nothing.
void TForm1::FormActivate() {
  handlersActive_ = true;
}

void TForm1::DirectoryListBox1Change() {
  const std::string& folder = DirectoryListBox1->Directory();
  FileListBox1->SetDirectory(folder);
  DriveComboBox1->FollowFolder(folder);
}

void TForm1::OutputFolderChanged() {
  // The snapshot comes second so that it reads the controls as ShowOutputFolder left them.
  ShowOutputFolder(DirectoryListBox2->Directory());
  UpdateOptionsSnapshot();
}

void TForm1::OptionControlChanged() {
  UpdateOptionsSnapshot();
}

// Reads the controls into a fresh RunOptions and hands it over in a single Set, so no half-filled
// options are passed on. A new option control needs a line here, or its field keeps the default.
void TForm1::UpdateOptionsSnapshot() {
  RunOptions options;
  options.PermanentTrim = CheckBox1->isChecked();
  options.UseCustomOutput = CheckBox2->isChecked();
  options.CustomOutputPath = Label5->text().toStdString();
  options.SeparateFolders = JvCheckBox1->isChecked();
  options.RepackAs = RadioGroup2->ItemIndex();
  options.IncludeReleaseNumber = CheckBox3->isChecked();
  options.BracketReleaseNumber = CheckBox4->isChecked();
  options.DashReleaseNumber = CheckBox5->isChecked();
  options.IncludeCountryCode = CheckBox6->isChecked();
  // The box numbers cross here: CheckBox8 sets the brackets and CheckBox7 the three-letter code.
  options.BracketCountryCode = CheckBox8->isChecked();
  options.ThreeLetterCountryCode = CheckBox7->isChecked();
  options.IncludeLanguageCount = CheckBox9->isChecked();
  options.BracketLanguageCount = CheckBox10->isChecked();
  options.Separator = RadioGroup1->ItemIndex();
  options.ShowLogAfter = CheckBox15->isChecked();
  options_.Set(options);
}

void TForm1::JvTransparentButton2Click() {}

void TForm1::JvTransparentButton5Click() {
  ShowLogView();
}

}  // namespace kelvra::ui
