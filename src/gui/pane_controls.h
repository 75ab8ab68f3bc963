#pragma once
// Small makers the panes share for their labelled controls.

#include <QCheckBox>
#include <QLabel>
#include <QString>

namespace kelvra::gui {

// A check box on a wallpaper, with the object name it was designed with and its hint.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint);
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption);
// Dark text on a wallpaper reads on a light backing of its own.
void GiveLightBacking(QLabel* label);

}  // namespace kelvra::gui
