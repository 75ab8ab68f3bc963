/*
 * Draws a button from a picture, a text or both, which lights up under the pointer. SetPicture
 * makes the grey copy once, so painting a disabled button just picks the other pixmap. The enter,
 * leave and change events keep highlighted_ up to date, and paintEvent derives the look from it
 * together with the enabled, pressed and focus states.
 */
#include "gui/image_button.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include "gui/painting.h"

namespace kelvra::gui {

namespace {

QPixmap Greyed(const QPixmap& picture) {
  if (picture.isNull()) {
    return picture;
  }
  // In this format colour and alpha are independent, so halving the alpha leaves the grey value as
  // it is.
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int grey = qGray(pixel);
      // Opaque red (255, 0, 0) becomes grey 87 with alpha 127; clear pixels stay clear.
      image.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(pixel) / 2));
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

ImageButton::ImageButton(const QString& name, const QPixmap& picture, const QString& hint, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(name);
  setToolTip(hint);
  setAccessibleName(hint);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  SetPicture(picture);
}

void ImageButton::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  greyPicture_ = Greyed(picture);
  // sizeHint depends on the picture, so the layout has to ask again.
  updateGeometry();
  update();
}

QSize ImageButton::sizeHint() const {
  if (!picture_.isNull()) {
    // Room of 4 on each side. The size is in logical pixels: a picture 64 pixels wide at ratio 2
    // asks for 32 + 8 = 40.
    return picture_.deviceIndependentSize().toSize() + QSize(8, 8);
  }
  return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(24, 16);
}

void ImageButton::enterEvent(QEnterEvent* event) {
  highlighted_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
  highlighted_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // Otherwise a button disabled under the pointer could come back lit after the pointer has
    // gone.
    highlighted_ = false;
  }
  QAbstractButton::changeEvent(event);
}

void ImageButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the 1-pixel outline on pixel centres, so antialiasing does not blur
  // it over two.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool lit = highlighted_ && isEnabled();
  // A picture gets a frame only while lit; a button without one has a dark frame at other times,
  // so its text still looks like a button.
  if (lit) {
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.setBrush(QColor(255, 255, 255, isDown() ? 90 : 55));
    painter.drawRoundedRect(frame, 4, 4);
  } else if (picture_.isNull()) {
    painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(frame, 4, 4);
  }
  // Picture and text shift together by one pixel while the button is held down.
  const QPoint pressed = isDown() ? QPoint(1, 1) : QPoint(0, 0);
  if (!picture_.isNull()) {
    const QPixmap& shown = isEnabled() ? picture_ : greyPicture_;
    const QSize size = shown.deviceIndependentSize().toSize();
    const QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(origin + pressed, shown);
  }
  if (!text().isEmpty()) {
    painter.setFont(font());
    painter.setPen(isEnabled() ? (lit ? QColor(255, 255, 160) : QColor(Qt::white)) : QColor(160, 160, 160));
    painter.drawText(rect().translated(pressed), Qt::AlignCenter | Qt::TextWordWrap, text());
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // Drawn inside the outer frame, so the focus line and the highlight can both be seen.
    painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 3, 3);
  }
}

}  // namespace kelvra::gui
