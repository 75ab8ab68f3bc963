#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace kelvra::gui {

// A flat button that shows a picture (or a caption) on whatever lies behind it and lights up
// while the pointer is over it.
class ImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  ImageButton(const QString& name, const QPixmap& picture, const QString& hint, QWidget* parent = nullptr);
  void SetPicture(const QPixmap& picture);
  [[nodiscard]] const QPixmap& Picture() const { return picture_; }
  [[nodiscard]] bool Highlighted() const { return highlighted_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPixmap picture_;
  QPixmap greyPicture_;
  bool highlighted_ = false;
};

}  // namespace kelvra::gui
