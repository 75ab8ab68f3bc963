#pragma once
// The "Renaming" panel: what a new name holds, the separator, how archives are repacked, and
// the button that updates the release database.

#include "gui/painting.h"

class QCheckBox;

namespace kelvra::gui {

class ImageButton;
class OptionBindings;
class RadioGroup;

class RenamingPanel : public CaptionPanel {
  Q_OBJECT

 public:
  static constexpr int kHeight = 230;

  // `width` is the right-hand column's, which the controls are placed in.
  RenamingPanel(int width, QWidget* parent = nullptr);
  void BindOptions(OptionBindings& bindings);
  // The database is updated only between runs.
  void EnableUpdate(bool idle);

 signals:
  void UpdateDatabaseRequested();

 private:
  QCheckBox* includeReleaseNumberBox_ = nullptr;
  QCheckBox* bracketReleaseNumberBox_ = nullptr;
  QCheckBox* dashReleaseNumberBox_ = nullptr;
  QCheckBox* includeCountryCodeBox_ = nullptr;
  QCheckBox* bracketCountryCodeBox_ = nullptr;
  QCheckBox* threeLetterCountryCodeBox_ = nullptr;
  QCheckBox* includeLanguageCountBox_ = nullptr;
  QCheckBox* bracketLanguageCountBox_ = nullptr;
  RadioGroup* separatorChoiceGroup_ = nullptr;
  RadioGroup* repackChoiceGroup_ = nullptr;
  ImageButton* updateDatabaseButton_ = nullptr;
};

}  // namespace kelvra::gui
