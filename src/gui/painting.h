#pragma once
// Drawing that the windows share: tiled wallpapers, caption bars, text on wallpapers.

#include <QGroupBox>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kelvra::gui {

enum class FontStyle { Regular, Bold, BoldItalic };

// Arial at a pixel height; the windows' texts are sized in pixels, not points.
QFont ArialFont(int pixels, FontStyle style = FontStyle::Bold);

// White bold text for controls that stand on a wallpaper.
void StyleOnWallpaper(QWidget* control, int pixels = 13);
// Black bold text, for the few labels that keep dark text on a wallpaper.
void StyleDarkText(QWidget* control, int pixels = 13);

// A black caption for a group box that stands on a wallpaper.
void StyleDarkCaption(QGroupBox* group);

// Tiles the picture over the area from the widget's top-left corner.
void TilePicture(QPainter& painter, const QRect& area, const QPixmap& tile);

// A widget whose background is a picture tiled from its top-left corner.
class WallpaperWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WallpaperWidget(QWidget* parent = nullptr);
  void SetWallpaper(const QPixmap& picture);
  [[nodiscard]] const QPixmap& Wallpaper() const { return wallpaper_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap wallpaper_;
};

// A wallpaper panel with a caption bar across its top.
class CaptionPanel : public WallpaperWidget {
  Q_OBJECT

 public:
  static constexpr int kCaptionHeight = 22;
  CaptionPanel(const QString& caption, QWidget* parent = nullptr);
  [[nodiscard]] const QString& Caption() const { return caption_; }
  // The area below the caption bar.
  [[nodiscard]] QRect ContentRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

// Paints a horizontal gradient bar in the active-title colours with a caption.
void PaintCaptionBar(QPainter& painter, const QRect& bar, const QString& caption, int pixels, bool active = true);

}  // namespace kelvra::gui
