#pragma once

#include <QWidget>

namespace kelvra::gui {

// "About Kelvra": the product name over the program's picture.
class TAboutMeForm : public QWidget {
  Q_OBJECT

 public:
  explicit TAboutMeForm(QWidget* parent = nullptr);
  void ShowAbout();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvra::gui
