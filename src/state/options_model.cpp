/*
 * Holds the state of the option controls, carries out the rules between them and writes changes to
 * the settings file. A change to the options opens a ChangeScope, alters the state under the
 * mutex, calls the listener with the mutex released and, where it saves, does so last. When the
 * outermost scope ends, the working options are copied to the published ones that Snapshot
 * answers. The handler flag decides whether a tick or choice is saved and cascades; a cascade
 * switches it off so that a widget calling back does not save the follow-up changes.
 */
#include "state/options_model.h"

#include <algorithm>

#include <stdexcept>
#include <vector>

#include "state/settings_keys.h"

namespace kelvra {

namespace {

using C = OptionControl;

struct CheckBoxInfo {
  C control;
  bool RunOptions::*field;
  const char* section;
  const char* key;
};

// One row for each control that IsCheckBox accepts. A check box added to the enum needs a row here
// too, otherwise CheckBox throws for it.
constexpr CheckBoxInfo kCheckBoxes[] = {
    {C::ShowLogAfter, &RunOptions::ShowLogAfter, settings::kSets, settings::kStatusLog},
    {C::PermanentTrim, &RunOptions::PermanentTrim, settings::kTrim, settings::kPermatrim},
    {C::UseCustomOutput, &RunOptions::UseCustomOutput, settings::kPaths, settings::kUseCustom},
    {C::SeparateFolders, &RunOptions::SeparateFolders, settings::kPaths, settings::kIndividual},
    {C::IncludeReleaseNumber, &RunOptions::IncludeReleaseNumber, settings::kRenamer, settings::kReleaseNo},
    {C::BracketReleaseNumber, &RunOptions::BracketReleaseNumber, settings::kRenamer, settings::kBracketReleaseNo},
    {C::DashReleaseNumber, &RunOptions::DashReleaseNumber, settings::kRenamer, settings::kDashReleaseNo},
    {C::IncludeCountryCode, &RunOptions::IncludeCountryCode, settings::kRenamer, settings::kCountryCode},
    {C::BracketCountryCode, &RunOptions::BracketCountryCode, settings::kRenamer, settings::kBracketCountryCode},
    {C::ThreeLetterCountryCode, &RunOptions::ThreeLetterCountryCode, settings::kRenamer, settings::kDashCountryCode},
    {C::IncludeLanguageCount, &RunOptions::IncludeLanguageCount, settings::kRenamer, settings::kLanguageCount},
    {C::BracketLanguageCount, &RunOptions::BracketLanguageCount, settings::kRenamer, settings::kBracketLanguageCount},
    {C::PaddingCheck, &RunOptions::paddingCheck, settings::kOptions, settings::kPaddingCheck},
};

const CheckBoxInfo& CheckBox(C control) {
  for (const CheckBoxInfo& info : kCheckBoxes) {
    if (info.control == control) {
      return info;
    }
  }
  throw std::invalid_argument("not a check box");
}

std::size_t Index(C control) {
  return static_cast<std::size_t>(control);
}

// Clears the guard for a cascade and sets it again afterwards, also when a step raises.
class GuardOff {
 public:
  // Locks for each write of the flag, not for the object's lifetime: the cascade in between takes
  // the same non-recursive mutex in Apply and ApplyEnabled and would deadlock.
  explicit GuardOff(bool& guard, std::mutex& mutex) : guard_(guard), mutex_(mutex) { Set(false); }
  GuardOff(const GuardOff&) = delete;
  GuardOff& operator=(const GuardOff&) = delete;
  // Sets true rather than the former value, which fits because SetChecked starts a cascade only
  // after finding the flag true.
  ~GuardOff() { Set(true); }

 private:
  void Set(bool value) {
    std::lock_guard lock(mutex_);
    guard_ = value;
  }
  bool& guard_;
  std::mutex& mutex_;
};

}  // namespace

// Relies on the enum's order: the check boxes come first and RepackAs follows directly after them.
bool IsCheckBox(OptionControl control) {
  return control < C::RepackAs;
}

bool IsChoiceGroup(OptionControl control) {
  return control == C::RepackAs || control == C::Separator;
}

OptionsModel::ChangeScope::ChangeScope(OptionsModel& model) : model_(model) {
  ++model_.changeDepth_;
}

OptionsModel::ChangeScope::~ChangeScope() {
  // A listener may call SetChecked during a change. The depth then goes 1, 2, 1, 0, and the copy
  // is made once, at 0, with the whole cascade finished.
  if (--model_.changeDepth_ == 0) {
    std::lock_guard lock(model_.mutex_);
    model_.published_ = model_.options_;
  }
}

OptionsModel::OptionsModel(IniFile& settings) : settings_(settings) {
  enabled_.fill(true);
  // Greyed while "Use custom output path" is off.
  enabled_[Index(C::SeparateFolders)] = false;
  enabled_[Index(C::OutputPathLabel)] = false;
}

void OptionsModel::Load(const std::string& sourceFolder) {
  const ChangeScope change(*this);
  const RunOptions loaded = LoadRunOptions(settings_, sourceFolder);
  {
    // The whole state is replaced under one lock before the first notification, so a listener that
    // looks at other controls sees them loaded too.
    std::lock_guard lock(mutex_);
    options_ = loaded;
    jobs_ = LoadJobs(settings_);
    enabled_.fill(true);
    // These lines give the same enabled states as the cascades in ParentChanged and
    // UseCustomOutputChanged; a rule changed there must change here as well.
    enabled_[Index(C::PermanentTrim)] = !loaded.UseCustomOutput;
    enabled_[Index(C::SeparateFolders)] = loaded.UseCustomOutput;
    enabled_[Index(C::OutputPathLabel)] = loaded.UseCustomOutput;
    enabled_[Index(C::BracketReleaseNumber)] = loaded.IncludeReleaseNumber;
    enabled_[Index(C::DashReleaseNumber)] = loaded.IncludeReleaseNumber;
    enabled_[Index(C::BracketCountryCode)] = loaded.IncludeCountryCode;
    enabled_[Index(C::ThreeLetterCountryCode)] = loaded.IncludeCountryCode;
    enabled_[Index(C::BracketLanguageCount)] = loaded.IncludeLanguageCount;
  }
  // Tells of every control, changed or not, so that widgets showing other values are brought into
  // line.
  for (std::size_t i = 0; i < kOptionControlCount; ++i) {
    Notify(static_cast<OptionControl>(i));
  }
}

OutputFolderChoice OptionsModel::StartOutputFolder(const std::string& sourceFolder, StatusLog& log) {
  // Works from the path in memory, so Load has to run first for the stored folder to count.
  OutputFolderChoice choice = ChooseStartOutputFolder(CustomOutputPath(), sourceFolder);
  if (!choice.opened) {
    log.AppendLogLine("Error : Couldn't open last output folder.");
  }
  return choice;
}

bool OptionsModel::HandlersActive() const {
  std::lock_guard lock(mutex_);
  return handlersActive_;
}

void OptionsModel::SetHandlersActive(bool active) {
  std::lock_guard lock(mutex_);
  handlersActive_ = active;
}

bool OptionsModel::Checked(OptionControl control) const {
  if (!IsCheckBox(control)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  return options_.*CheckBox(control).field;
}

bool OptionsModel::Enabled(OptionControl control) const {
  std::lock_guard lock(mutex_);
  return enabled_[Index(control)];
}

int OptionsModel::ChoiceIndex(OptionControl control) const {
  std::lock_guard lock(mutex_);
  if (control == C::RepackAs) {
    return ChoiceIndexOf(options_.RepackAs);
  }
  return control == C::Separator ? ChoiceIndexOf(options_.Separator) : -1;
}

std::string OptionsModel::CustomOutputPath() const {
  std::lock_guard lock(mutex_);
  return options_.CustomOutputPath;
}

RunOptions OptionsModel::Snapshot() const {
  std::lock_guard lock(mutex_);
  return published_;
}

void OptionsModel::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void OptionsModel::Notify(OptionControl control) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    // The copy is called after the lock is released, because a listener that reads Checked or
    // Enabled takes the same mutex. It also stays valid if the listener replaces itself through
    // SetListener.
    listener = listener_;
  }
  if (listener) {
    listener(control);
  }
}

void OptionsModel::Apply(OptionControl control, bool checked) {
  {
    std::lock_guard lock(mutex_);
    bool& field = options_.*CheckBox(control).field;
    if (field == checked) {
      return;
    }
    field = checked;
  }
  Notify(control);
}

void OptionsModel::ApplyEnabled(OptionControl control, bool enabled) {
  {
    std::lock_guard lock(mutex_);
    if (enabled_[Index(control)] == enabled) {
      return;
    }
    enabled_[Index(control)] = enabled;
  }
  Notify(control);
}

// Does not test the control: anything but RepackAs sets the separator, so the caller must have
// checked IsChoiceGroup.
void OptionsModel::ApplyChoice(OptionControl control, int index) {
  {
    std::lock_guard lock(mutex_);
    // The stored index becomes the choice here, and only here.
    if (control == C::RepackAs) {
      options_.RepackAs = RepackChoiceAt(index);
    } else {
      options_.Separator = NameSeparatorAt(index);
    }
  }
  Notify(control);
}

void OptionsModel::SaveCheckBox(OptionControl control, bool checked) {
  const CheckBoxInfo& info = CheckBox(control);
  settings_.WriteBool(info.section, info.key, checked);
}

void OptionsModel::SetChecked(OptionControl control, bool checked) {
  if (!IsCheckBox(control)) {
    throw std::invalid_argument("SetChecked needs a check box");
  }
  const ChangeScope change(*this);
  // Ends the echo when the listener refreshes a widget and the widget reports back the state the
  // model already holds.
  if (!Enabled(control) || Checked(control) == checked) {
    return;
  }
  Apply(control, checked);
  // With inactive handlers the box itself has changed, but nothing is saved and dependent controls
  // keep their ticks and enabled states.
  if (!HandlersActive()) {
    return;
  }
  switch (control) {
    case C::IncludeReleaseNumber:
    case C::IncludeCountryCode:
    case C::IncludeLanguageCount:
      ParentChanged(control, checked);
      break;
    case C::UseCustomOutput:
      UseCustomOutputChanged(checked);
      break;
    default:
      SaveCheckBox(control, checked);
      break;
  }
}

void OptionsModel::ParentChanged(OptionControl parent, bool checked) {
  // Children in the order they are restored, and in the order they are cleared.
  std::vector<C> restore;
  std::vector<C> clear;
  switch (parent) {
    case C::IncludeReleaseNumber:
      restore = {C::BracketReleaseNumber, C::DashReleaseNumber};
      clear = restore;
      break;
    case C::IncludeCountryCode:
      restore = {C::BracketCountryCode, C::ThreeLetterCountryCode};
      clear = {C::ThreeLetterCountryCode, C::BracketCountryCode};
      break;
    // Stands for IncludeLanguageCount, the one other parent that SetChecked passes on.
    default:
      restore = {C::BracketLanguageCount};
      clear = restore;
      break;
  }
  {
    // The children's own keys keep the user's last choice: these changes are not saved.
    GuardOff guard(handlersActive_, mutex_);
    // Suppose BracketReleaseNumber is saved as true. Unticking the parent clears it in memory
    // while the file keeps true, so ticking the parent again reads true and restores the tick.
    if (checked) {
      for (const C child : restore) {
        ApplyEnabled(child, true);
        const CheckBoxInfo& info = CheckBox(child);
        Apply(child, settings_.ReadBool(info.section, info.key, false));
      }
    } else {
      for (const C child : clear) {
        Apply(child, false);
        ApplyEnabled(child, false);
      }
    }
  }
  // Saved after the children follow, so a failed write never leaves a child ticked under an
  // unticked parent.
  SaveCheckBox(parent, checked);
}

void OptionsModel::UseCustomOutputChanged(bool checked) {
  {
    GuardOff guard(handlersActive_, mutex_);
    if (checked) {
      // Permanent trim and custom output exclude each other. The cleared tick is not saved, so the
      // branch below can read the user's own choice back from the file.
      Apply(C::PermanentTrim, false);
      ApplyEnabled(C::PermanentTrim, false);
    } else {
      Apply(C::PermanentTrim, settings_.ReadBool(settings::kTrim, settings::kPermatrim, false));
      ApplyEnabled(C::PermanentTrim, true);
    }
  }
  ApplyEnabled(C::OutputPathLabel, checked);
  // Changes whether the box can be used, not its tick, so the tick is still there when custom
  // output is turned on again.
  ApplyEnabled(C::SeparateFolders, checked);
  SaveCheckBox(C::UseCustomOutput, checked);
}

void OptionsModel::SetChoice(OptionControl control, int index) {
  if (!IsChoiceGroup(control)) {
    throw std::invalid_argument("SetChoice needs a choice group");
  }
  const ChangeScope change(*this);
  const int last = control == C::RepackAs ? settings::kLastRepackAs : settings::kLastSeparator;
  // Clamped before the comparison: an index past the last choice, while the last is already
  // chosen, counts as unchanged and writes nothing.
  index = ClampChoice(index, last);
  if (ChoiceIndex(control) == index) {
    return;
  }
  ApplyChoice(control, index);
  if (HandlersActive()) {
    settings_.WriteInteger(control == C::RepackAs ? settings::kSets : settings::kRenamer,
                           control == C::RepackAs ? settings::kRepackAs : settings::kSeperator, index);
  }
}

void OptionsModel::OutputFolderChanged(const std::string& folder) {
  const ChangeScope change(*this);
  {
    std::lock_guard lock(mutex_);
    options_.CustomOutputPath = folder;
  }
  Notify(C::OutputPathLabel);
  // Written after the path is taken over. If the write raises, the new path stays in use, and the
  // scope still publishes it while unwinding.
  settings_.WriteString(settings::kPaths, settings::kCustomOutput, folder);
}

void OptionsModel::OutputFolderStandsIn(const std::string& folder) {
  const ChangeScope change(*this);
  {
    std::lock_guard lock(mutex_);
    options_.CustomOutputPath = folder;
  }
  Notify(C::OutputPathLabel);
}

std::size_t OptionsModel::Jobs() const {
  const std::lock_guard lock(mutex_);
  return jobs_;
}

void OptionsModel::SetJobs(std::size_t jobs) {
  // Clamped before the comparison: 0 becomes 1 and 200 becomes 64. No ChangeScope is needed, since
  // the number is not part of RunOptions and Jobs reads it directly.
  const std::size_t chosen = std::clamp<std::size_t>(jobs, 1, static_cast<std::size_t>(kMostJobs));
  {
    const std::lock_guard lock(mutex_);
    if (chosen == jobs_) {
      return;
    }
    jobs_ = chosen;
  }
  if (HandlersActive()) {
    settings_.WriteInteger(settings::kOptions, settings::kJobs, static_cast<int>(chosen));
  }
}

void OptionsModel::SourceFolderChanged(const std::string& folder) {
  // The model holds no copy of this folder, so with inactive handlers the call has no effect.
  if (HandlersActive()) {
    settings_.WriteString(settings::kPaths, settings::kStartPath, folder);
  }
}

}  // namespace kelvra
