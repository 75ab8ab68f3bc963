#pragma once
// Texts that scroll or stand in a resizable area grow with the user's font size; the fixed
// panels keep the pixel fonts they are laid out to.

#include <QWidget>

#include "gui/painting.h"

namespace kelvra::gui {

// The size of the user's font the windows were designed beside: 9 points at 96 dots per inch.
inline constexpr int kDesignedUserFontPixels = 12;

// A designed pixel height for the user's font: grown in proportion when the application font
// is larger than the one designed beside, never smaller than designed.
[[nodiscard]] int UserSizedPixels(int designedPixels);

// Gives `control` Arial in `style` at UserSizedPixels(`pixels`), now and whenever the
// application font changes (the desktop's setting, a scale of its own, the program's).
void FollowUserFontSize(QWidget* control, int pixels, FontStyle style);

}  // namespace kelvra::gui
