/*
 * Keeps a control's font in step with the application font through a small event filter object.
 * The follower sets the font once when created, then again at each ApplicationFontChange it sees,
 * and moves its filter along when the control gets another parent.
 */
#include "gui/user_font.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPointer>

namespace kelvra::gui {

namespace {

// A font set on a control is its own: a change of the application font reaches only the
// windows (as ApplicationFontChange), so this listens to the control's window.
class UserFontFollower : public QObject {
 public:
  UserFontFollower(QWidget* control, int pixels, FontStyle style)
      : QObject(control), control_(control), pixels_(pixels), style_(style) {
    control->installEventFilter(this);
    FollowWindow();
    Apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationFontChange) {
      Apply();
    } else if (watched == control_ && event->type() == QEvent::ParentChange) {
      FollowWindow();
    }
    return false;
  }

 private:
  void FollowWindow() {
    QWidget* window = control_->window();
    if (window == window_) {
      return;
    }
    // When the control is its own window, its filter must stay, or later parent changes would go
    // unseen.
    if (window_ != nullptr && window_ != control_) {
      window_->removeEventFilter(this);
    }
    window_ = window;
    if (window != control_) {
      window->installEventFilter(this);
    }
  }

  void Apply() { control_->setFont(ArialFont(UserSizedPixels(pixels_), style_)); }

  QWidget* control_;
  // Turns null when the window is destroyed, so FollowWindow does not touch a dead one.
  QPointer<QWidget> window_;
  int pixels_;
  FontStyle style_;
};

}  // namespace

int UserSizedPixels(int designedPixels) {
  const int userPixels = QFontInfo(QApplication::font()).pixelSize();
  // Adding half the divisor rounds to nearest: 13 designed pixels beside a 16-pixel user font give
  // (208 + 6) / 12 = 17. A 9-pixel font gives 10, which the maximum lifts back to 13.
  const int grown = (designedPixels * userPixels + kDesignedUserFontPixels / 2) / kDesignedUserFontPixels;
  return std::max(designedPixels, grown);
}

void FollowUserFontSize(QWidget* control, int pixels, FontStyle style) {
  // Not leaked: the control is the follower's parent and deletes it.
  new UserFontFollower(control, pixels, style);
}

}  // namespace kelvra::gui
