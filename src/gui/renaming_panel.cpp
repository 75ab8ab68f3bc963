/*
 * Builds the panel of renaming and repacking choices at fixed positions: check boxes on the left,
 * two radio groups to their right and an image button in the bottom right corner. The constructor
 * fills the member pointers, which BindOptions then pairs with OptionControl values, so the panel
 * keeps no option values of its own beside its controls. The button's click leaves as
 * UpdateDatabaseRequested, and EnableUpdate decides whether it can be clicked.
 */
#include "gui/renaming_panel.h"

#include "gui/builtin_pictures.h"
#include "gui/image_button.h"
#include "gui/option_bindings.h"
#include "gui/pane_controls.h"
#include "gui/radio_group.h"

namespace kelvra::gui {

RenamingPanel::RenamingPanel(int width, QWidget* parent) : CaptionPanel(QStringLiteral("Renaming"), parent) {
  setObjectName(QStringLiteral("RenamingPanel"));
  struct Option {
    QCheckBox** box;
    const char* name;
    const char* caption;
    const char* hint;
    bool indented;
  };
  // Each row holds the address of a member pointer, so the loop below can create the box and store
  // it in the right member. Row order is the order on screen; the object names don't follow it, as
  // CheckBox8 stands above CheckBox7. Indented rows refine the nearest unindented one above them.
  const Option options[] = {
      {&includeReleaseNumberBox_, "CheckBox3", "Include release number",
       "Select this to include release number when renaming", false},
      {&bracketReleaseNumberBox_, "CheckBox4", "Put () around release number",
       "Select this to put a bracket around the release number when renamin", true},
      {&dashReleaseNumberBox_, "CheckBox5", "Put - after release number",
       "Select this to put a dash after the release number when renaming", true},
      {&includeCountryCodeBox_, "CheckBox6", "Include Country Code",
       "Select this to include the releases country of origin when renaming.", false},
      {&bracketCountryCodeBox_, "CheckBox8", "Put () around country code",
       "Select this to put a bracket around the country of origin when renaming.", true},
      {&threeLetterCountryCodeBox_, "CheckBox7", "Use 3 letter country codes",
       "Select this to use 3 letter country codes instead of one.  ie USA instead of U, EUR instead of E", true},
      {&includeLanguageCountBox_, "CheckBox9", "Include Language count",
       "Select this to include the number of lanuages the game has in the new name (ie M5 for 5 languages, games "
       "with 1 language won't include a count)",
       false},
      {&bracketLanguageCountBox_, "CheckBox10", "Put () around language count",
       "Select this to put brackets around the language count when renaming.", true},
  };
  int top = CaptionPanel::kCaptionHeight + 4;
  for (const Option& option : options) {
    *option.box = NewCheckBox(this, option.name, QString::fromUtf8(option.caption), QString::fromUtf8(option.hint));
    // The width shrinks by as much as the left edge moves in, so both kinds end at x = 256 (10 +
    // 246 or 28 + 228), 6 pixels short of the radio groups at 262.
    const int left = option.indented ? 28 : 10;
    (*option.box)->setGeometry(left, top, 256 - left, 22);
    top += 25;
  }

  // Item order sets the index that ItemIndex() reports: space 0, full stop 1, underscore 2.
  // Reordering the items changes what each index stands for.
  separatorChoiceGroup_ = new RadioGroup(
      QStringLiteral("RadioGroup1"), QStringLiteral("Seperator"),
      {QStringLiteral("Space ( )"), QStringLiteral("Full stop (.)"), QStringLiteral("Underscore (_)")}, this);
  separatorChoiceGroup_->setToolTip(QStringLiteral("Select the character you'd like to use between words."));
  StyleOnWallpaper(separatorChoiceGroup_);
  separatorChoiceGroup_->setGeometry(262, CaptionPanel::kCaptionHeight + 4, 185, 78);

  repackChoiceGroup_ = new RadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Repack as"),
                                      {QStringLiteral(".7z archive"), QStringLiteral(".Zip archive"),
                                       QStringLiteral(".NDS file"), QStringLiteral("Don't repack")},
                                      this);
  StyleOnWallpaper(repackChoiceGroup_);
  StyleDarkCaption(repackChoiceGroup_);
  for (int i = 0; i < repackChoiceGroup_->Count(); ++i) {
    StyleOnWallpaper(repackChoiceGroup_->Item(i));
  }
  // The separator group ends at kCaptionHeight + 82, so this start leaves a gap of 4.
  repackChoiceGroup_->setGeometry(262, CaptionPanel::kCaptionHeight + 86, 150, 96);

  updateDatabaseButton_ = new ImageButton(QStringLiteral("SpeedButton2"), pictures::UpdateDatabaseButton(),
                                          QStringLiteral("Update release database"), this);
  // The 28-pixel button ends 6 pixels short of `width` and 4 above the panel's bottom: 230 - 32 +
  // 28 = 226.
  updateDatabaseButton_->setGeometry(width - 34, kHeight - 32, 28, 28);
  connect(updateDatabaseButton_, &QAbstractButton::clicked, this, &RenamingPanel::UpdateDatabaseRequested);
}

void RenamingPanel::BindOptions(OptionBindings& bindings) {
  using C = OptionControl;
  bindings.Bind(C::IncludeReleaseNumber, includeReleaseNumberBox_);
  bindings.Bind(C::BracketReleaseNumber, bracketReleaseNumberBox_);
  bindings.Bind(C::DashReleaseNumber, dashReleaseNumberBox_);
  bindings.Bind(C::IncludeCountryCode, includeCountryCodeBox_);
  bindings.Bind(C::BracketCountryCode, bracketCountryCodeBox_);
  bindings.Bind(C::ThreeLetterCountryCode, threeLetterCountryCodeBox_);
  bindings.Bind(C::IncludeLanguageCount, includeLanguageCountBox_);
  bindings.Bind(C::BracketLanguageCount, bracketLanguageCountBox_);
  bindings.Bind(C::RepackAs, repackChoiceGroup_);
  bindings.Bind(C::Separator, separatorChoiceGroup_);
}

void RenamingPanel::EnableUpdate(bool idle) {
  // A disabled button emits no clicked(), so no UpdateDatabaseRequested comes from it while `idle`
  // is false.
  updateDatabaseButton_->setEnabled(idle);
}

}  // namespace kelvra::gui
