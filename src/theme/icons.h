#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>

class QWidget;

namespace theme {

// A label holding one icon of the font. It draws the glyph each time it
// paints, at the pixel ratio of the screen it is on then, so that it stays
// sharp at every scale and after a move to a screen of another scale.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent = nullptr);

    void setIcon(const QString& name, QColor color);
    QString iconName() const { return name_; }
    QColor iconColor() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor color_;
    QIcon icon_;
};

// A Material icon by its ligature name ("lock", "person", "visibility",
// "visibility_off", "refresh", "settings", "logout", "play_arrow", "stop",
// "download", "content_copy", ...), drawn from the embedded font at any size.
// The disabled mode draws it at 38 % opacity.
QIcon icon(const QString& name, QColor color, int pixelSize = 24);
// An icon label of that size, named "icon_" and the icon's name.
IconLabel* iconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent = nullptr);

// The family of the embedded icon font, loaded on first use.
QString iconFontFamily();

} // namespace theme
