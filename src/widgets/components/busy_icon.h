#pragma once

#include <QColor>
#include <QIcon>

class QPushButton;

// Shows `icon` on the button, or, while busy, a small spinning indicator in
// its place; the label stays.
void setIconOrProgress(QPushButton* button, const QIcon& icon, bool busy, QColor indicatorColor);
