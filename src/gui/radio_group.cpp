/*
 * Presents a column of radio buttons as a single index. Each button's id in the QButtonGroup is
 * its position in the item list, so checkedId() is the index itself and gives -1 when none is
 * checked. Clicks and SetItemIndex calls both report through ItemIndexChanged.
 */
#include "gui/radio_group.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvra::gui {

RadioGroup::RadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 2, 4, 2);
  layout->setSpacing(0);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(name + QStringLiteral("Item%1").arg(i));
    buttons_->addButton(button, i);
    layout->addWidget(button);
  }
  // Going from item 0 to item 2 toggles two buttons; passing on just the checked one gives a
  // single signal, with 2.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) {
      emit ItemIndexChanged(id);
    }
  });
}

int RadioGroup::ItemIndex() const {
  return buttons_->checkedId();
}

void RadioGroup::SetItemIndex(int index) {
  if (index == ItemIndex()) {
    return;
  }
  if (index >= 0 && index < Count()) {
    buttons_->button(index)->setChecked(true);
    return;
  }
  // No choice: an exclusive group cannot be emptied, so step out of exclusivity for a moment.
  buttons_->setExclusive(false);
  for (QAbstractButton* button : buttons_->buttons()) {
    button->setChecked(false);
  }
  buttons_->setExclusive(true);
  // The toggle handler drops unchecking, so clearing has to be signalled here.
  emit ItemIndexChanged(-1);
}

QAbstractButton* RadioGroup::Item(int index) const {
  return buttons_->button(index);
}

int RadioGroup::Count() const {
  return static_cast<int>(buttons_->buttons().size());
}

}  // namespace kelvra::gui
