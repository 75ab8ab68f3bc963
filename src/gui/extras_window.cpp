/*
 * Shows a fixed-size window with three clickable site banners, a button for the discussion thread
 * and one for the About window. The addresses come from the settings over built-in defaults, and
 * SiteName turns them into the labels that ShowBanners paints and puts in the tooltips. The click
 * handlers read links_ at the moment of the click, so SetLinks needs no new connections, just a
 * repaint of the banners. The environment is held by reference and must outlive the window.
 */
#include "gui/extras_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

#include "gui/about_window.h"
#include "gui/builtin_pictures.h"
#include "gui/image_button.h"

namespace kelvra::gui {

namespace {

struct ImagePlace {
  QRect geometry;
  Qt::AspectRatioMode aspect;  // the first and third keep their proportions, the second fills
};

// Indexed like CommunityLinks::sites and images_. The two lower boxes line up with the upper one:
// 5 + 206 leaves a gap of 5 before 216, and 216 + 363 ends at 579, as 5 + 574 does.
const std::array<ImagePlace, 3> kImagePlaces{{
    {QRect(5, 5, 574, 76), Qt::KeepAspectRatio},
    {QRect(5, 88, 206, 102), Qt::IgnoreAspectRatio},
    {QRect(216, 88, 363, 102), Qt::KeepAspectRatio},
}};

}  // namespace

CommunityLinks CommunityLinks::Defaults() {
  return {{QStringLiteral("https://gbatemp.net/"), QStringLiteral("https://www.romhacking.net/"),
           QStringLiteral("https://www.reddit.com/r/nds/")},
          QStringLiteral("https://gbatemp.net/search/?q=Kelvra")};
}

CommunityLinks CommunityLinks::FromSettings(const IniFile* settings) {
  CommunityLinks links = Defaults();
  if (settings == nullptr) {
    return links;
  }
  // Each value still holds its default when it is read, so it serves as its own fallback.
  const auto read = [&](const char* key, QString& value) {
    value = QString::fromStdString(settings->ReadString("LINKS", key, value.toStdString()));
  };
  read("Site1", links.sites[0]);
  read("Site2", links.sites[1]);
  read("Site3", links.sites[2]);
  read("Thread", links.thread);
  return links;
}

QString SiteName(const QString& address) {
  const QUrl url(address);
  QString name = url.host() + url.path();
  if (name.startsWith(QLatin1String("www."))) {
    name.remove(0, 4);
  }
  while (name.endsWith(QLatin1Char('/'))) {
    name.chop(1);
  }
  return name.isEmpty() ? address : name;
}

LinkPicture::LinkPicture(const QString& name, QWidget* parent) : QLabel(parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
  // A plain label takes no keyboard focus, and without focus keyPressEvent would not be reached.
  setFocusPolicy(Qt::StrongFocus);
  // A frame shows which banner has the keyboard focus.
  setLineWidth(2);
}

void LinkPicture::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    emit Clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void LinkPicture::focusInEvent(QFocusEvent* event) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  QLabel::focusInEvent(event);
}

void LinkPicture::focusOutEvent(QFocusEvent* event) {
  setFrameStyle(QFrame::NoFrame);
  QLabel::focusOutEvent(event);
}

void LinkPicture::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the picture does not count, so the user can drag off it to cancel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
}

ExtrasWindow::ExtrasWindow(const WindowEnvironment& environment, CommunityLinks links, QWidget* parent)
    : WallpaperWidget(parent),
      environment_(environment),
      links_(std::move(links)),
      threadButton_(new ImageButton(QStringLiteral("JvTransparentButton1"), QPixmap(), QString(), this)),
      aboutButton_(new ImageButton(QStringLiteral("JvTransparentButton2"), pictures::AboutButton(),
                                   QStringLiteral("About Kelvra"), this)) {
  // CustomizeWindowHint drops the default title bar buttons; the title and the close button are
  // then asked for by name.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("Recommended websites"));
  // Left open, this window does not keep the program running once the main windows are closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  move(136, 98);
  setFixedSize(584, 246);

  for (std::size_t i = 0; i < images_.size(); ++i) {
    images_[i] = new LinkPicture(QStringLiteral("Image%1").arg(i + 1), this);
    images_[i]->setGeometry(kImagePlaces[i].geometry);
    connect(images_[i], &LinkPicture::Clicked, this,
            [this, i] { OpenWebAddress(environment_, this, links_.sites[i]); });
  }
  threadButton_->setText(QStringLiteral("Click here for the Kelvra official thread"));
  threadButton_->setFont(ArialFont(13));
  threadButton_->setGeometry(155, 198, 274, 40);
  connect(threadButton_, &QAbstractButton::clicked, this,
          [this] { OpenWebAddress(environment_, this, links_.thread); });
  aboutButton_->setGeometry(536, 200, 40, 40);
  connect(aboutButton_, &QAbstractButton::clicked, this, [this] {
    // Until SetAboutWindow has been called there is no window to show, and the click does nothing.
    if (about_ != nullptr) {
      about_->ShowAbout();
    }
  });
  ShowBanners();
}

void ExtrasWindow::SetLinks(CommunityLinks links) {
  links_ = std::move(links);
  ShowBanners();
}

void ExtrasWindow::ShowBanners() {
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const QString name = SiteName(links_.sites[i]);
    const QSize box = kImagePlaces[i].geometry.size();
    // Banners are painted wide and scaled into their boxes, as a site's own banner would be.
    const QSize painted = i == 0 ? QSize(600, 70) : QSize(box.width() + 40, box.height());
    const qreal ratio = pictures::DevicePixelRatio();
    QPixmap banner = pictures::SiteBanner(static_cast<int>(i), name, painted)
                         .scaled(box * ratio, kImagePlaces[i].aspect, Qt::SmoothTransformation);
    // Set after scaling to physical pixels, so the label draws at box size: at ratio 2 the second
    // banner has 412 x 204 pixels and covers 206 x 102.
    banner.setDevicePixelRatio(ratio);
    images_[i]->setPixmap(banner);
    images_[i]->setToolTip(name + QStringLiteral(": click here to go to its home page"));
    images_[i]->setAccessibleName(name);
    images_[i]->setAccessibleDescription(images_[i]->toolTip());
  }
  // The name comes from the first site, not from the thread's address, so the two settings belong
  // together.
  threadButton_->setToolTip(QStringLiteral("Go to the official Kelvra thread on ") + SiteName(links_.sites[0]));
}

void ExtrasWindow::ShowExtras() {
  // show() alone would leave a window that is already open behind the others.
  show();
  raise();
  activateWindow();
}

void ExtrasWindow::keyPressEvent(QKeyEvent* event) {
  // Esc closes a side window, as it does a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  WallpaperWidget::keyPressEvent(event);
}

}  // namespace kelvra::gui
