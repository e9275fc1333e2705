#pragma once

#include "color_scheme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

// The one place that knows the application's colours, type scale and style
// sheet. Widgets take their look from object names and dynamic properties
// ("variant", "role", ...) that the style sheet styles.
namespace theme {

// The Material 3 light scheme of the seed #0066FF, computed once.
const ColorScheme& scheme();

// Status colours that the screens name: the only colours outside the scheme.
QColor statusGreen();
QColor statusRed();
QColor statusOrange();
QColor statusLightGrey();

// The shadow under raised surfaces (cards, notifications).
QColor shadow();

enum class TypeStyle {
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium
};
QFont font(TypeStyle style);
// The style at weight 700, for the texts that the screens set in bold.
QFont boldFont(TypeStyle style);
// The monospace font of the version footer and of logs, at a point size.
QFont monospaceFont(int pointSize);

// `color` with the given opacity (0..1), for state layers and disabled content.
QColor withOpacity(QColor color, double opacity);

// A colour as style sheets write it (with its opacity when it has one).
QString cssColor(QColor color);

// The style sheet built from the scheme's tokens.
QString styleSheet();

// Fusion, palette, style sheet, default font, the embedded icon font and the
// keyboard's focus ring.
void apply(QApplication& app);

} // namespace theme
