/*
 * Places items left to right, starts a new row when one is full, and can push the items from a
 * chosen index on to the right end of their rows. The geometry is worked out in Arrange:
 * heightForWidth runs it to measure and setGeometry to place, so both agree on where rows break.
 * The layout owns its items until takeAt hands one back.
 */
#include "gui/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace kelvra::gui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  // Arrange uses the full rectangle and does not subtract margins, so they are set to zero.
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  for (QLayoutItem* item : items_) {
    delete item;
  }
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
}

void FlowLayout::AddRightAlignedBreak() {
  // The index the next added item will get. A later call moves the break, as there is one per
  // layout.
  rightFrom_ = static_cast<int>(items_.size());
}

int FlowLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  // Keeps the break before the same item: with the break at 3, taking item 1 moves it to 2, while
  // taking item 3 leaves it.
  if (rightFrom_ > index) {
    --rightFrom_;
  }
  return item;
}

int FlowLayout::heightForWidth(int width) const {
  return Arrange(QRect(0, 0, width, 0), Arrangement::Measure);
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, Arrangement::Place);
}

QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) {
      width += item->sizeHint().width() + spacing_;
      height = std::max(height, item->sizeHint().height());
    }
  }
  return {width, height};
}

// The largest single item, not the sum, so the window may shrink until the items stand one to a
// row.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_) {
    size = size.expandedTo(item->minimumSize());
  }
  return size;
}

int FlowLayout::Arrange(const QRect& rect, Arrangement arrangement) const {
  // Rows are filled left to right; the items from the break on sit at the right end of their row.
  struct Placed {
    QLayoutItem* item;
    QSize size;
    std::size_t row;
    bool right;
  };
  std::vector<Placed> placed;
  std::vector<int> rowHeights{0};
  int x = rect.x();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    QLayoutItem* item = items_[i];
    if (item->isEmpty()) {
      continue;
    }
    const QSize size = item->sizeHint();
    // The first item of a row stays even if it is too wide, else an empty row would precede it.
    // QRect::right() is the last pixel inside, hence the + 1: in a width of 100 with spacing 4,
    // two items of 48 fit exactly (52 + 48 = 100) and a third wraps.
    if (x > rect.x() && x + size.width() > rect.right() + 1) {
      x = rect.x();
      rowHeights.push_back(0);
    }
    const bool right = rightFrom_ >= 0 && static_cast<int>(i) >= rightFrom_;
    placed.push_back({item, size, rowHeights.size() - 1, right});
    rowHeights.back() = std::max(rowHeights.back(), size.height());
    x += size.width() + spacing_;
  }
  std::vector<int> rowTops(rowHeights.size(), rect.y());
  for (std::size_t row = 1; row < rowHeights.size(); ++row) {
    rowTops[row] = rowTops[row - 1] + rowHeights[row - 1] + spacing_;
  }
  // Rows of 20 and 30 with spacing 4 need 54; without visible items the one empty row gives 0.
  int total = spacing_ * static_cast<int>(rowHeights.size() - 1);
  for (const int height : rowHeights) {
    total += height;
  }
  if (arrangement == Arrangement::Measure) {
    return total;
  }
  std::vector<int> left(rowHeights.size(), rect.x());
  for (const Placed& entry : placed) {
    if (!entry.right) {
      entry.item->setGeometry(QRect(QPoint(left[entry.row], rowTops[entry.row]), entry.size));
      left[entry.row] += entry.size.width() + spacing_;
    }
  }
  std::vector<int> right(rowHeights.size(), rect.right() + 1);
  // Walked backwards so the right-hand items keep their order: in a width of 100 with spacing 4,
  // items of 20 and 30 land at 46 and 70.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    if (it->right) {
      right[it->row] -= it->size.width();
      it->item->setGeometry(QRect(QPoint(right[it->row], rowTops[it->row]), it->size));
      right[it->row] -= spacing_;
    }
  }
  return total;
}

}  // namespace kelvra::gui
