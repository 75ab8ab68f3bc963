/*
 * Makes the panes' check boxes and labels, owned by the parent passed in.
 */
#include "gui/pane_controls.h"

#include <QPalette>

#include "gui/painting.h"

namespace kelvra::gui {

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setToolTip(hint);
  StyleOnWallpaper(box);
  return box;
}

// Left unstyled, so the caller picks white or dark text.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

void GiveLightBacking(QLabel* label) {
  // Auto-fill paints with the Window colour set below; its alpha of 215 out of 255 lets some
  // wallpaper through.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(235, 240, 250, 215));
  label->setPalette(palette);
  label->setContentsMargins(4, 0, 4, 0);
}

}  // namespace kelvra::gui
