#pragma once

#include <QList>

class QWidget;

// The controls that Tab stops at inside `root`, in reading order: the order
// in which its layouts place them, top to bottom and left to right, with the
// children that no layout holds (a scroll area's content) where they sit in
// the tree.
QList<QWidget*> tabStopsInReadingOrder(QWidget* root);

// Makes Tab go through the controls of `root` in reading order. Widgets made
// later join the end of their window's Tab chain, so a screen that adds
// controls calls this again.
void followReadingOrder(QWidget* root);
