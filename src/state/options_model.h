#pragma once
// The main window's option controls without any widget: each control's checked and enabled
// state, the rules that tie them together, and which settings key each change writes. A
// window binds its widgets to it: a widget's change calls SetChecked/SetChoice, and the
// listener tells the widget to show the model's state again.
//
// Threads: the control operations belong to the user-interface thread; Snapshot() may be
// called from any thread (a run on a worker reads the options entry by entry).

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "state/ini_file.h"
#include "state/options_loader.h"
#include "state/run_options.h"
#include "state/status_log.h"

namespace kelvra {

enum class OptionControl {
  // check boxes
  ShowLogAfter,            // "Show log after?"
  PermanentTrim,           // "Permanent trim"
  UseCustomOutput,         // "Use custom output path"
  SeparateFolders,         // "Output to seperate folders"
  IncludeReleaseNumber,    // "Include release number"
  BracketReleaseNumber,    // "Put () around release number"
  DashReleaseNumber,       // "Put - after release number"
  IncludeCountryCode,      // "Include Country Code"
  BracketCountryCode,      // "Put () around country code"
  ThreeLetterCountryCode,  // "Use 3 letter country codes"
  IncludeLanguageCount,    // "Include Language count"
  BracketLanguageCount,    // "Put () around language count"
  PaddingCheck,            // "Only cut padding"
  // choice groups
  RepackAs,   // "Repack as"
  Separator,  // "Seperator"
  // the output-path label: enabled state and text (CustomOutputPath)
  OutputPathLabel,
};

inline constexpr std::size_t kOptionControlCount = static_cast<std::size_t>(OptionControl::OutputPathLabel) + 1;

bool IsCheckBox(OptionControl control);
bool IsChoiceGroup(OptionControl control);

class OptionsModel {
 public:
  // Tells that a control's state (checked, enabled, chosen index or text) may have changed.
  using Listener = std::function<void(OptionControl control)>;

  // Every control unticked (the padding check ticked) and enabled, "Don't repack" and "Space ( )" chosen, handlers
  // inactive; nothing read yet.
  explicit OptionsModel(IniFile& settings);
  OptionsModel(const OptionsModel&) = delete;
  OptionsModel& operator=(const OptionsModel&) = delete;

  [[nodiscard]] IniFile& Settings() { return settings_; }

  // Start-up: fills every control from the settings file by the loading rules; writes nothing.
  // `sourceFolder` is the source browser's folder (the default output folder).
  void Load(const std::string& sourceFolder);
  // Start-up: the folder the output browser is to show. When the stored one cannot be opened,
  // logs "Error : Couldn't open last output folder." and answers the source folder. The window
  // then shows the folder and calls OutputFolderChanged.
  OutputFolderChoice StartOutputFolder(const std::string& sourceFolder, StatusLog& log);

  // The guard: option changes are saved, and rules applied, only while it is true. False from
  // construction until the window is first activated, and again from the start of shutdown.
  [[nodiscard]] bool HandlersActive() const;
  void SetHandlersActive(bool active);

  [[nodiscard]] bool Checked(OptionControl control) const;
  [[nodiscard]] bool Enabled(OptionControl control) const;
  [[nodiscard]] int ChoiceIndex(OptionControl control) const;  // -1: none chosen
  [[nodiscard]] std::string CustomOutputPath() const;

  // A check box changed, by the user or by code. A disabled box or an unchanged state is
  // ignored. While the handlers are active the new state is saved under the control's key and
  // the rules between options follow. A failed save raises IoError "Unable to write to ..."
  // after the controls have taken their new states; the file keeps its old value.
  void SetChecked(OptionControl control, bool checked);
  // A choice group changed (`index` -1 for none); saved while the handlers are active.
  void SetChoice(OptionControl control, int index);
  // The output browser shows a folder (another one, or the same one re-read): it becomes
  // CustomOutputPath and is saved as "Custom Output", whatever the guard says.
  void OutputFolderChanged(const std::string& folder);
  // The output browser shows `folder` in place of one that went away: it becomes
  // CustomOutputPath, but "Custom Output" keeps the user's choice until the user picks again.
  void OutputFolderStandsIn(const std::string& folder);
  // The source browser shows another folder: saved as "START PATH" while the handlers are active.
  void SourceFolderChanged(const std::string& folder);

  // How many archives a run unpacks at once: "Jobs" as Load read it, the number of cores where
  // it is not set; safe from any thread.
  [[nodiscard]] std::size_t Jobs() const;
  // The user picked another number (brought into 1..kMostJobs); saved while the handlers are
  // active, a failed save raising IoError as SetChecked does.
  void SetJobs(std::size_t jobs);

  // The options as the last completed change left them (never a state halfway through a
  // cascade); safe from any thread.
  [[nodiscard]] RunOptions Snapshot() const;

  void SetListener(Listener listener);

 private:
  // Publishes the options for Snapshot when the outermost change ends, also by an error.
  class ChangeScope {
   public:
    explicit ChangeScope(OptionsModel& model);
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    ~ChangeScope();

   private:
    OptionsModel& model_;
  };

  // State changes; each notifies the listener outside the lock.
  void Apply(OptionControl control, bool checked);
  void ApplyEnabled(OptionControl control, bool enabled);
  void ApplyChoice(OptionControl control, int index);
  void Notify(OptionControl control);

  void SaveCheckBox(OptionControl control, bool checked);
  void ParentChanged(OptionControl parent, bool checked);
  void UseCustomOutputChanged(bool checked);

  IniFile& settings_;
  mutable std::mutex mutex_;
  RunOptions options_;    // the controls' states now
  RunOptions published_;  // what Snapshot answers
  int changeDepth_ = 0;   // user-interface thread only
  std::array<bool, kOptionControlCount> enabled_{};
  bool handlersActive_ = false;
  Listener listener_;
  std::size_t jobs_ = DefaultJobs();
};

}  // namespace kelvra
