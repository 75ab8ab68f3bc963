#pragma once
// The main window draws its own title bar (a gradient in the active-title colours) and
// frame; moving and resizing are handed to the window system.

#include <QAbstractButton>
#include <QWidget>

namespace kelvra::gui {

class CaptionButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Kind { Minimize, Maximize, Close };
  CaptionButton(Kind kind, QWidget* parent);
  [[nodiscard]] QSize sizeHint() const override { return {22, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
};

class TitleBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 26;
  explicit TitleBar(QWidget* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ToggleMaximized();
  QWidget* window_;
  CaptionButton* minimize_;
  CaptionButton* maximize_;
  CaptionButton* close_;
};

// The width of the frame drawn around a window that has no system frame.
inline constexpr int kFrameBorder = 4;

// Which edges of a window of `size` the point lies on, within `border` pixels.
Qt::Edges FrameEdgesAt(QSize size, QPoint point, int border);
Qt::CursorShape CursorForEdges(Qt::Edges edges);

}  // namespace kelvra::gui
