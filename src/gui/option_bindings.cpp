#include "gui/option_bindings.h"

#include <exception>

#include <QSignalBlocker>

namespace kelvra::gui {

OptionBindings::OptionBindings(OptionsModel& model, std::function<void(const QString&)> showError, QObject* parent)
    : QObject(parent), model_(model), showError_(std::move(showError)) {
  model_.SetListener([this](OptionControl control) { Show(control); });
}

OptionBindings::~OptionBindings() {
  model_.SetListener(nullptr);
}

void OptionBindings::Guarded(const std::function<void()>& change) {
  // A failed save leaves the control as the user set it; the error is shown, the file keeps
  // its old value.
  try {
    change();
  } catch (const std::exception& e) {
    showError_(QString::fromStdString(e.what()));
  }
}

void OptionBindings::Bind(OptionControl control, QCheckBox* box) {
  boxes_[control] = box;
  connect(box, &QCheckBox::toggled, this,
          [this, control](bool checked) { Guarded([&] { model_.SetChecked(control, checked); }); });
  Show(control);
}

void OptionBindings::Bind(OptionControl control, RadioGroup* group) {
  groups_[control] = group;
  connect(group, &RadioGroup::ItemIndexChanged, this,
          [this, control](int index) { Guarded([&] { model_.SetChoice(control, index); }); });
  Show(control);
}

void OptionBindings::BindOutputPathLabel(QLabel* label) {
  outputPathLabel_ = label;
  outputPathHint_ = label->toolTip();
  Show(OptionControl::OutputPathLabel);
}

void OptionBindings::Show(OptionControl control) {
  // The widgets only show what the model already decided; their signals stay quiet. The number
  // of archives at once has no control of the model's: a load tells every control, so it follows.
  ShowJobs();
  if (const auto box = boxes_.find(control); box != boxes_.end()) {
    const QSignalBlocker blocker(box->second);
    box->second->setChecked(model_.Checked(control));
    box->second->setEnabled(model_.Enabled(control));
  } else if (const auto group = groups_.find(control); group != groups_.end()) {
    const QSignalBlocker blocker(group->second);
    group->second->SetItemIndex(model_.ChoiceIndex(control));
    group->second->setEnabled(model_.Enabled(control));
  } else if (control == OptionControl::OutputPathLabel && outputPathLabel_ != nullptr) {
    // A long path loses its middle, not the folder it ends in; the tooltip keeps its hint
    // and then gives the whole path.
    const QString path = QString::fromStdString(model_.CustomOutputPath());
    const QString shown =
        outputPathLabel_->fontMetrics().elidedText(path, Qt::ElideMiddle, outputPathLabel_->contentsRect().width());
    outputPathLabel_->setText(shown);
    outputPathLabel_->setToolTip(shown == path ? outputPathHint_ : outputPathHint_ + QLatin1Char('\n') + path);
    outputPathLabel_->setEnabled(model_.Enabled(control));
  }
}

void OptionBindings::ShowAll() {
  for (std::size_t i = 0; i < kOptionControlCount; ++i) {
    Show(static_cast<OptionControl>(i));
  }
}

void OptionBindings::ShowJobs() {
  if (jobsBox_ != nullptr) {
    const QSignalBlocker quiet(jobsBox_);
    jobsBox_->setValue(static_cast<int>(model_.Jobs()));
  }
}

void OptionBindings::BindJobs(QSpinBox* box) {
  jobsBox_ = box;
  box->setRange(1, kMostJobs);
  connect(box, &QSpinBox::valueChanged, this,
          [this](int jobs) { Guarded([&] { model_.SetJobs(static_cast<std::size_t>(jobs)); }); });
  ShowJobs();
}

}  // namespace kelvra::gui
