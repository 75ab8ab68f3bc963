/*
 * Builds a fixed-size window with a picture, a title drawn over it and a line of text below, all
 * placed by pixel coordinates. ShowAbout brings it to the front, and Esc closes it.
 */
#include "gui/about_window.h"

#include <QKeyEvent>
#include <QLabel>

#include "gui/builtin_pictures.h"
#include "gui/painting.h"

namespace kelvra::gui {

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  // CustomizeWindowHint drops the default decorations, so only the title bar and close button
  // named here are requested.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("TAboutMeForm"));
  setWindowTitle(QStringLiteral("About Kelvra"));
  // Keeps this window out of Qt's decision to quit when the last window closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Designed at 192, 110 with an outer size of 409 x 360; the client area is that less a frame.
  move(192, 110);
  setFixedSize(401, 326);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(pictures::AboutPicture());
  picture->setGeometry(0, 0, 400, 272);

  auto* title = new QLabel(QStringLiteral("Kelvra"), this);
  title->setObjectName(QStringLiteral("Label1"));
  title->setFont(ArialFont(32));
  title->setAttribute(Qt::WA_TranslucentBackground);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(palette);
  // The width must be settled before the move, which right-aligns the title 12 pixels inside the
  // picture: a width of 100 puts it at x 288.
  title->adjustSize();
  title->move(400 - title->width() - 12, 8);

  auto* donate =
      new QLabel(QStringLiteral("Like the software? Got a spare bit of cash? Why not donate it to me!"), this);
  donate->setObjectName(QStringLiteral("Label2"));
  donate->setWordWrap(true);
  donate->setGeometry(6, 278, 389, 42);
}

void AboutWindow::ShowAbout() {
  // Showing alone would not lift a window that is already open behind others.
  show();
  raise();
  activateWindow();
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
  // Esc closes a side window, as it does a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  // Other keys, and Esc with a modifier, keep Qt's default handling.
  QWidget::keyPressEvent(event);
}

}  // namespace kelvra::gui
