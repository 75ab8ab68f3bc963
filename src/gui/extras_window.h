#pragma once

#include <array>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "gui/painting.h"
#include "gui/window_environment.h"
#include "state/ini_file.h"

namespace kelvra::gui {

class ImageButton;
class AboutWindow;

// The three community sites and the program's discussion thread on the first of them.
struct CommunityLinks {
  std::array<QString, 3> sites;
  QString thread;
  static CommunityLinks Defaults();
  // Settings "LINKS" / "Site1", "Site2", "Site3" and "Thread", each defaulting to the above.
  static CommunityLinks FromSettings(const IniFile* settings);
};

// The name a site is shown under: its address without the scheme, "www." and a final "/".
QString SiteName(const QString& address);

// A picture that opens a web address when clicked.
class LinkPicture : public QLabel {
  Q_OBJECT

 public:
  LinkPicture(const QString& name, QWidget* parent);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Space or Enter opens the link, as a click does.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// "Recommended websites": banners of the community sites, the thread button and About.
class ExtrasWindow : public WallpaperWidget {
  Q_OBJECT

 public:
  ExtrasWindow(const WindowEnvironment& environment, CommunityLinks links, QWidget* parent = nullptr);
  void SetAboutWindow(AboutWindow* about) { about_ = about; }
  void ShowExtras();
  void SetLinks(CommunityLinks links);
  [[nodiscard]] const CommunityLinks& Links() const { return links_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowBanners();
  const WindowEnvironment& environment_;
  CommunityLinks links_;
  std::array<LinkPicture*, 3> images_{};
  ImageButton* threadButton_;
  ImageButton* aboutButton_;
  AboutWindow* about_ = nullptr;
};

}  // namespace kelvra::gui
