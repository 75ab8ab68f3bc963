#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace kelvra::gui {

// A titled group of choices with an index, -1 meaning none chosen.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent = nullptr);
  [[nodiscard]] int ItemIndex() const;
  // Raises ItemIndexChanged when the index changes, as a click would.
  void SetItemIndex(int index);
  [[nodiscard]] QAbstractButton* Item(int index) const;
  [[nodiscard]] int Count() const;

 signals:
  void ItemIndexChanged(int index);

 private:
  QButtonGroup* buttons_;
};

}  // namespace kelvra::gui
