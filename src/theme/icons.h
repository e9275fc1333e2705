#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

namespace theme {

// A Material icon by its ligature name ("lock", "person", "visibility",
// "visibility_off", "refresh", "settings", "logout", "play_arrow", "stop",
// "download", "content_copy", ...), drawn from the embedded font at any size.
// The disabled mode draws it at 38 % opacity.
QIcon icon(const QString& name, QColor color, int pixelSize = 24);
QLabel* iconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent = nullptr);

// The family of the embedded icon font, loaded on first use.
QString iconFontFamily();

} // namespace theme
