#pragma once

#include <QString>

class QWidget;

// What screen readers are told of the shared controls (through UI Automation
// on Windows): a circular progress indicator is a progress bar, an icon label
// an image, the window's notification an alert, the log view a read-only
// text that a reader goes through line by line. Installed once, by the
// first control that needs it.
void installAccessibleInterfaces();

// The tooltip of a control that shows only an icon, which is also its
// accessible name: the reader says what the tooltip says.
void setIconControlText(QWidget* control, const QString& text);
