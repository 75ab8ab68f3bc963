/*
 * Builds the trimming options at fixed positions and hands them to OptionBindings. The constructor
 * settles only names, texts, looks and places; it sets no check state, path or number of jobs.
 * BindOptions then passes each control on, so it has to follow construction before the panel is
 * tied to the options.
 */
#include "gui/trimming_panel.h"

#include <QSpinBox>

#include "gui/option_bindings.h"
#include "gui/pane_controls.h"

namespace kelvra::gui {

// The members are initialized in the order the header declares them, and each control is created
// with the panel as its first argument.
TrimmingPanel::TrimmingPanel(int width, QWidget* parent)
    : CaptionPanel(QStringLiteral("Trimming"), parent),
      permanentTrimBox_(NewCheckBox(this, "CheckBox1", QStringLiteral("Permanent trim"),
                                    QStringLiteral("Select this if you don't wan to create backups (this with plain "
                                                   ".NDS files is the fastest mode)"))),
      paddingCheckBox_(NewCheckBox(this, "PaddingCheckBox", QStringLiteral("Only cut padding"),
                                   QStringLiteral("Leave a ROM uncut when what a trim removes holds anything but "
                                                  "padding (0xFF or 0x00)"))),
      useCustomOutputBox_(NewCheckBox(
          this, "CheckBox2", QStringLiteral("Use custom output path"),
          QStringLiteral("Select this option if you want the trimmed roms to be copied to a custom folder."))),
      outputPathLabel_(NewLabel(this, "Label5", QString())),
      jobsBox_(new QSpinBox(this)) {
  setObjectName(QStringLiteral("TrimmingPanel"));
  permanentTrimBox_->setGeometry(10, 32, 220, 22);
  // Starts at x = 240 and ends 10 pixels before the right edge: a width of 500 gives a box of 250.
  // The width must therefore exceed 250.
  paddingCheckBox_->setGeometry(240, 32, width - 250, 22);
  useCustomOutputBox_->setGeometry(10, 60, 300, 22);
  outputPathLabel_->setToolTip(QStringLiteral("This is the default output path for your trimmed roms."));
  outputPathLabel_->setAccessibleName(QStringLiteral("Output path"));
  StyleDarkText(outputPathLabel_);
  GiveLightBacking(outputPathLabel_);
  // The label is created empty and spans the panel, less 10 pixels on either side.
  outputPathLabel_->setGeometry(10, 94, width - 20, 24);
  jobsBox_->setObjectName(QStringLiteral("JobsSpinBox"));
  jobsBox_->setSuffix(QStringLiteral(" at once"));
  jobsBox_->setToolTip(QStringLiteral("How many archives a run unpacks at the same time; 1 unpacks one after another"));
  jobsBox_->setAccessibleName(QStringLiteral("Archives unpacked at once"));
  // Anchored to the right edge on the same row as the custom output box, which ends at x = 310;
  // below a width of 440 the two would overlap.
  jobsBox_->setGeometry(width - 130, 60, 120, 24);
}

void TrimmingPanel::BindOptions(OptionBindings& bindings) {
  bindings.Bind(OptionControl::PermanentTrim, permanentTrimBox_);
  bindings.Bind(OptionControl::PaddingCheck, paddingCheckBox_);
  bindings.Bind(OptionControl::UseCustomOutput, useCustomOutputBox_);
  bindings.BindOutputPathLabel(outputPathLabel_);
  bindings.BindJobs(jobsBox_);
}

}  // namespace kelvra::gui
