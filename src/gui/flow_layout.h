#pragma once

#include <vector>

#include <QLayout>

namespace kelvra::gui {

// Lays its items out in a row and wraps to further rows when the row is too narrow, so a
// narrow window still shows every button.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
  ~FlowLayout() override;
  FlowLayout(const FlowLayout&) = delete;
  FlowLayout& operator=(const FlowLayout&) = delete;

  void addItem(QLayoutItem* item) override;
  // A stretch that pushes the items after it to the right end of their row.
  void AddRightAlignedBreak();
  [[nodiscard]] int count() const override;
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override;

 private:
  // Measure gives the height the items need; Place also moves them there.
  enum class Arrangement { Measure, Place };
  int Arrange(const QRect& rect, Arrangement arrangement) const;
  std::vector<QLayoutItem*> items_;
  int rightFrom_ = -1;
  int spacing_;
};

}  // namespace kelvra::gui
