/*
 * Paints a window's caption with its three buttons and turns what the user does there into calls
 * on that window. The minimize and close buttons go straight to the window's own slots, while the
 * maximize button and a double click share ToggleMaximized. No window state is kept here: each
 * paint and each toggle asks the window itself whether it is maximized or active. The two free
 * functions at the end only calculate, turning a point into frame edges and edges into a cursor
 * shape.
 */
#include "gui/title_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "gui/builtin_pictures.h"
#include "gui/painting.h"

namespace kelvra::gui {

CaptionButton::CaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  // Makes Qt repaint the button when the pointer enters or leaves; paintEvent relies on that, as
  // it picks its colours by underMouse().
  setAttribute(Qt::WA_Hover);
  // Reached with Tab and pressed with Space, as the system's own caption buttons are not.
  setFocusPolicy(Qt::TabFocus);
  // Both tables are indexed by the value of Kind, so their order must match the enum's.
  static const char* const kNames[] = {"MinimizeButton", "MaximizeButton", "CloseButton"};
  static const char* const kSpokenNames[] = {"Minimize", "Maximize", "Close"};
  setObjectName(QString::fromLatin1(kNames[static_cast<int>(kind)]));
  setAccessibleName(QString::fromLatin1(kSpokenNames[static_cast<int>(kind)]));
  // No layout sizes the button, and TitleBar::resizeEvent places it by its actual width and
  // height.
  resize(sizeHint());
}

void CaptionButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool hot = underMouse();
  QColor face = kind_ == Kind::Close && hot ? QColor(220, 60, 50) : QColor(236, 238, 244);
  if (isDown()) {
    face = face.darker(125);
  }
  p.setPen(QPen(hot ? Qt::white : QColor(40, 50, 80), 1));
  p.setBrush(face);
  // The half-pixel inset centres the 1-pixel outline on whole pixels, so antialiasing does not
  // blur it.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.setPen(QPen(kind_ == Kind::Close && hot ? Qt::white : Qt::black, 1.6));
  p.setBrush(Qt::NoBrush);
  const QRectF glyph = QRectF(rect()).adjusted(7, 5, -7, -5);
  switch (kind_) {
    case Kind::Minimize:
      p.drawLine(glyph.bottomLeft(), glyph.bottomRight());
      break;
    case Kind::Maximize:
      // Two overlapping windows stand for restore; the single frame with a thickened top edge
      // stands for maximize.
      if (window()->isMaximized()) {
        p.drawRect(glyph.adjusted(0, 2, -2, 0));
        p.drawLine(glyph.topLeft() + QPointF(2, 0), glyph.topRight());
        p.drawLine(glyph.topRight(), glyph.bottomRight() - QPointF(0, 2));
      } else {
        p.drawRect(glyph);
        p.drawLine(glyph.topLeft() + QPointF(0, 1), glyph.topRight() + QPointF(0, 1));
      }
      break;
    case Kind::Close:
      p.drawLine(glyph.topLeft(), glyph.bottomRight());
      p.drawLine(glyph.bottomLeft(), glyph.topRight());
      break;
  }
  // The keyboard focus has a look of its own: the pointer resting on the button must not hide it.
  if (hasFocus()) {
    p.setPen(QPen(kind_ == Kind::Close && hot ? Qt::white : QColor(20, 40, 120), 1, Qt::DotLine));
    p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
  }
}

TitleBar::TitleBar(QWidget* window)
    : QWidget(window),
      window_(window),
      minimize_(new CaptionButton(CaptionButton::Kind::Minimize, this)),
      maximize_(new CaptionButton(CaptionButton::Kind::Maximize, this)),
      close_(new CaptionButton(CaptionButton::Kind::Close, this)) {
  setObjectName(QStringLiteral("JvGradientCaption1"));
  connect(minimize_, &QAbstractButton::clicked, window_, &QWidget::showMinimized);
  connect(maximize_, &QAbstractButton::clicked, this, &TitleBar::ToggleMaximized);
  connect(close_, &QAbstractButton::clicked, window_, &QWidget::close);
}

void TitleBar::ToggleMaximized() {
  if (window_->isMaximized()) {
    window_->showNormal();
  } else {
    window_->showMaximized();
  }
}

// Places the buttons from the right edge inwards, each x depending on the one before. With a bar
// of 400 x 26 and buttons of 22 x 18, top is 4 and the x positions are 374 for close, 348 for
// maximize and 324 for minimize.
void TitleBar::resizeEvent(QResizeEvent* /*event*/) {
  const int top = (height() - close_->height()) / 2;
  int x = width() - 4 - close_->width();
  close_->move(x, top);
  x -= 4 + maximize_->width();
  maximize_->move(x, top);
  x -= 2 + minimize_->width();
  minimize_->move(x, top);
}

void TitleBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const bool active = window_->isActiveWindow();
  // The caption starts at x = 20; the strip left of it is filled flat below and holds the 16-pixel
  // icon.
  PaintCaptionBar(painter, rect().adjusted(20, 0, 0, 0), window_->windowTitle(), 13, active);
  painter.fillRect(QRect(0, 0, 20, height()), active ? pictures::kActiveTitle : QColor(110, 110, 110));
  const QPixmap icon = window_->windowIcon().pixmap(16, 16);
  painter.drawPixmap(3, (height() - 16) / 2, icon);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  // windowHandle() is null until the window has a native window, and without one there is nothing
  // to move.
  if (event->button() == Qt::LeftButton && window_->windowHandle() != nullptr) {
    window_->windowHandle()->startSystemMove();
  }
  QWidget::mousePressEvent(event);
}

// The base handler is left out on purpose of order: by default it calls mousePressEvent, which
// would start a move on top of the toggle.
void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ToggleMaximized();
  }
}

// Opposite tests are independent, so a corner yields two edges. With a width of 100 and a border
// of 4, x = 3 is on the left edge, 4 to 95 on neither side, and 96 on the right. Points outside
// the window count as on the nearer edge.
Qt::Edges FrameEdgesAt(QSize size, QPoint point, int border) {
  Qt::Edges edges;
  if (point.x() < border) {
    edges |= Qt::LeftEdge;
  }
  if (point.x() >= size.width() - border) {
    edges |= Qt::RightEdge;
  }
  if (point.y() < border) {
    edges |= Qt::TopEdge;
  }
  if (point.y() >= size.height() - border) {
    edges |= Qt::BottomEdge;
  }
  return edges;
}

Qt::CursorShape CursorForEdges(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // Top left and bottom right share the diagonal that falls to the right; the other two corners
    // take the rising one.
    const bool falling =
        (edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (horizontal) {
    return Qt::SizeHorCursor;
  }
  return vertical ? Qt::SizeVerCursor : Qt::ArrowCursor;
}

}  // namespace kelvra::gui
