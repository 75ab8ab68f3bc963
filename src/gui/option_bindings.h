#pragma once
// Binds the option controls of the main window to the core's options model: a click goes to
// the model, and the model's changes (its own cascades included) come back to the widgets.

#include <functional>
#include <map>

#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QSpinBox>

#include "gui/radio_group.h"
#include "state/options_model.h"

namespace kelvra::gui {

class OptionBindings : public QObject {
  Q_OBJECT

 public:
  // `showError` receives the error of a failed save ("Unable to write to ...").
  OptionBindings(OptionsModel& model, std::function<void(const QString&)> showError, QObject* parent = nullptr);
  ~OptionBindings() override;
  OptionBindings(const OptionBindings&) = delete;
  OptionBindings& operator=(const OptionBindings&) = delete;

  void Bind(OptionControl control, QCheckBox* box);
  void Bind(OptionControl control, RadioGroup* group);
  // The output-path label shows CustomOutputPath, greyed while the output path is not used.
  void BindOutputPathLabel(QLabel* label);
  // The number of archives a run unpacks at once.
  void BindJobs(QSpinBox* box);

  // Shows the model's state of one control, or of all.
  void Show(OptionControl control);
  void ShowAll();

 private:
  void Guarded(const std::function<void()>& change);
  void ShowJobs();

  OptionsModel& model_;
  std::function<void(const QString&)> showError_;
  std::map<OptionControl, QCheckBox*> boxes_;
  std::map<OptionControl, RadioGroup*> groups_;
  QLabel* outputPathLabel_ = nullptr;
  QSpinBox* jobsBox_ = nullptr;
  QString outputPathHint_;  // the label's own tooltip, before any full path is added
};

}  // namespace kelvra::gui
