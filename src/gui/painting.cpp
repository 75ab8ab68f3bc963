/*
 * Gives the windows their shared look: fonts and text colours, tiled backgrounds and caption bars.
 * The styling functions set a control up through its font, palette or style sheet, while the
 * painting functions draw anew at each paint event. CaptionPanel draws over what WallpaperWidget
 * has painted, so the base must paint first.
 */
#include "gui/painting.h"

#include <QGroupBox>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

#include "gui/builtin_pictures.h"

namespace kelvra::gui {

QFont ArialFont(int pixels, FontStyle style) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  // Bold covers BoldItalic too.
  font.setBold(style != FontStyle::Regular);
  font.setItalic(style == FontStyle::BoldItalic);
  return font;
}

namespace {

void SetTextColours(QWidget* control, const QColor& normal, const QColor& disabled) {
  QPalette palette = control->palette();
  // Only the caption's colour: check marks and list texts keep their own on their own backgrounds.
  for (const auto role : {QPalette::WindowText}) {
    // Active and Inactive match, so text keeps its colour when the window loses focus.
    palette.setColor(QPalette::Active, role, normal);
    palette.setColor(QPalette::Inactive, role, normal);
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  control->setPalette(palette);
}

}  // namespace

void StyleOnWallpaper(QWidget* control, int pixels) {
  control->setFont(ArialFont(pixels));
  SetTextColours(control, Qt::white, QColor(150, 158, 175));
}

void StyleDarkText(QWidget* control, int pixels) {
  control->setFont(ArialFont(pixels));
  SetTextColours(control, Qt::black, QColor(110, 110, 120));
}

// The rule finds the group by object name, so the name must be set before this call.
void StyleDarkCaption(QGroupBox* group) {
  // The style draws a group box's caption in a colour of its own; only a style sheet reaches
  // it. A light backing makes the dark caption read on a wallpaper.
  group->setStyleSheet(QStringLiteral("QGroupBox#%1 { color: black; } QGroupBox#%1::title { background-color: "
                                      "rgba(235, 240, 250, 215); padding: 0 3px; }")
                           .arg(group->objectName()));
}

void TilePicture(QPainter& painter, const QRect& area, const QPixmap& tile) {
  if (tile.isNull()) {
    return;
  }
  painter.save();
  // Tiles count from the corner, not from `area`: with a 32-pixel tile, an area starting at x = 50
  // begins with the tile's column 18.
  painter.setBrushOrigin(0, 0);
  painter.fillRect(area, QBrush(tile));
  painter.restore();
}

WallpaperWidget::WallpaperWidget(QWidget* parent) : QWidget(parent), wallpaper_(pictures::Wallpaper()) {}

void WallpaperWidget::SetWallpaper(const QPixmap& picture) {
  wallpaper_ = picture;
  update();
}

void WallpaperWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  TilePicture(painter, rect(), wallpaper_);
  QWidget::paintEvent(event);
}

CaptionPanel::CaptionPanel(const QString& caption, QWidget* parent) : WallpaperWidget(parent), caption_(caption) {}

QRect CaptionPanel::ContentRect() const {
  // A panel 100 pixels high leaves 78, starting at y = 22.
  return rect().adjusted(0, kCaptionHeight, 0, 0);
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
  WallpaperWidget::paintEvent(event);
  // The base's painter has ended by now; Qt allows one active painter on a widget.
  QPainter painter(this);
  PaintCaptionBar(painter, QRect(0, 0, width(), kCaptionHeight), caption_, 16);
  painter.setPen(QColor(0, 0, 0, 120));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's size, so without the -1 its right
  // and bottom edges would be cut off.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PaintCaptionBar(QPainter& painter, const QRect& bar, const QString& caption, int pixels, bool active) {
  QLinearGradient gradient(bar.topLeft(), bar.topRight());
  const QColor start = active ? pictures::kActiveTitle : QColor(110, 110, 110);
  const QColor end = active ? pictures::kActiveTitleEnd : QColor(190, 190, 190);
  gradient.setColorAt(0, start);
  gradient.setColorAt(1, end);
  // Saved so that the caller's pen and font survive.
  painter.save();
  painter.fillRect(bar, gradient);
  painter.setPen(Qt::white);
  painter.setFont(ArialFont(pixels));
  painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
  painter.restore();
}

}  // namespace kelvra::gui
