#pragma once
// The "Trimming" panel: permanent trim, the padding check, the custom output path and the
// label that shows it, and how many archives a run unpacks at once.

#include "gui/painting.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace kelvra::gui {

class OptionBindings;

class TrimmingPanel : public CaptionPanel {
  Q_OBJECT

 public:
  static constexpr int kHeight = 139;

  // `width` is the right-hand column's, which the controls are placed in.
  TrimmingPanel(int width, QWidget* parent = nullptr);
  void BindOptions(OptionBindings& bindings);

 private:
  QCheckBox* permanentTrimBox_;
  QCheckBox* paddingCheckBox_;
  QCheckBox* useCustomOutputBox_;
  QLabel* outputPathLabel_;
  QSpinBox* jobsBox_;
};

}  // namespace kelvra::gui
