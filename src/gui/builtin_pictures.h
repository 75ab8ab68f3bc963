#pragma once
// The program's own pictures, painted in code: nothing is loaded from files unless the user
// drops a background picture on the window.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kelvra::gui::pictures {

// The colour of an active title bar, and where its gradient ends.
inline const QColor kActiveTitle{10, 36, 106};
inline const QColor kActiveTitleEnd{96, 160, 230};

// The pixel density the pictures are painted at: the highest of the screens'.
qreal DevicePixelRatio();

// The wallpaper tile shown by all three areas until a picture replaces it.
QPixmap Wallpaper();

// The five large command buttons of the file browser.
inline constexpr int kCommandButtonSize = 48;
QPixmap TrimButton();
QPixmap FullRenameButton();
QPixmap QuickRenameButton();
QPixmap IdentifyButton();
QPixmap ExtrasButton();

// The small buttons.
inline constexpr int kSmallButtonSize = 24;
QPixmap SelectAllButton();
QPixmap StatusLogButton();
QPixmap UpdateDatabaseButton();
QPixmap AboutButton();  // 40 x 40, for the extras window

QPixmap FolderOpenIcon();
QPixmap FolderClosedIcon();
QPixmap ProgramIcon();

// The About window's picture, 400 x 272.
QPixmap AboutPicture();

// A banner of a community site: its name on a painted card of the given size.
QPixmap SiteBanner(int index, const QString& name, QSize size);

}  // namespace kelvra::gui::pictures
