#pragma once

#include <QWidget>

namespace kelvra::gui {

// "About Kelvra": the product name over the program's picture.
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);
  void ShowAbout();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvra::gui
