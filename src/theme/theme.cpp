/*
 * Turns one seed colour into the look of the whole application. scheme() computes the colours;
 * tokens() flattens them, with mixed hover and pressed shades, into pairs of name and colour text;
 * styleSheet() writes those texts into the {name} placeholders of sheetTemplate. apply() brings it
 * together on the application: style, palette, default font and sheet, then the focus ring. The
 * palette and the sheet read the same scheme, so widgets that no rule of the sheet covers still
 * match the others.
 */
#include "theme.h"

#include "icons.h"
#include "widgets/components/focus_ring.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPalette>
#include <QStyleFactory>

namespace theme {

// An opaque colour becomes #rrggbb. Any other becomes rgba() with alpha as a whole number from 0
// to 255, which Qt style sheets accept, unlike the 0 to 1 of CSS on the web. Black at alpha 60
// gives rgba(0, 0, 0, 60).
QString cssColor(QColor color) {
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

namespace {

// The only input of lightTonalSpotScheme(), so changing it recolours the palette and the style
// sheet together.
const QColor seed(0x00, 0x66, 0xFF);

QString css(QColor color) {
    return cssColor(color);
}

// `base` under a state layer of `layer` at the given opacity, as one opaque colour.
QColor overlay(QColor base, QColor layer, double opacity) {
    // A linear step from the lower channel towards the upper one. At opacity 0.08, a channel going
    // from 0 to 255 gives 20.4, rounded to 20.
    const auto mix = [opacity](int below, int above) {
        return qRound(below + (above - below) * opacity);
    };
    // Three channels leave alpha at 255, so the alpha of both inputs is ignored and cssColor()
    // writes the result in hex.
    return QColor(mix(base.red(), layer.red()), mix(base.green(), layer.green()),
                  mix(base.blue(), layer.blue()));
}

// The keys are the exact, case-sensitive words between braces in sheetTemplate. A placeholder
// without an entry here would stay in the sheet as plain text, so a new name needs its entry in
// this table too.
QHash<QString, QString> tokens() {
    const ColorScheme& s = scheme();
    QHash<QString, QString> t;
    t[QStringLiteral("primary")] = css(s.primary);
    t[QStringLiteral("onPrimary")] = css(s.onPrimary);
    // A :hover or :pressed rule replaces the button's background instead of painting over it, so
    // the state layer is mixed into an opaque colour beforehand: 8 % for hover, 12 % for pressed.
    t[QStringLiteral("primaryHover")] = css(overlay(s.primary, s.onPrimary, 0.08));
    t[QStringLiteral("primaryPressed")] = css(overlay(s.primary, s.onPrimary, 0.12));
    t[QStringLiteral("primaryContainer")] = css(s.primaryContainer);
    t[QStringLiteral("onPrimaryContainer")] = css(s.onPrimaryContainer);
    // Translucent tints, for buttons whose own background is transparent: the surface behind them
    // shows through. 8 % comes out as alpha 20 of 255.
    t[QStringLiteral("primary8")] = css(withOpacity(s.primary, 0.08));
    t[QStringLiteral("primary12")] = css(withOpacity(s.primary, 0.12));
    t[QStringLiteral("secondaryContainer")] = css(s.secondaryContainer);
    t[QStringLiteral("secondaryContainerHover")] =
        css(overlay(s.secondaryContainer, s.onSecondaryContainer, 0.08));
    t[QStringLiteral("secondaryContainerPressed")] =
        css(overlay(s.secondaryContainer, s.onSecondaryContainer, 0.12));
    t[QStringLiteral("onSecondaryContainer")] = css(s.onSecondaryContainer);
    t[QStringLiteral("error")] = css(s.error);
    t[QStringLiteral("surface")] = css(s.surface);
    t[QStringLiteral("onSurface")] = css(s.onSurface);
    t[QStringLiteral("onSurface8")] = css(withOpacity(s.onSurface, 0.08));
    t[QStringLiteral("onSurface12")] = css(withOpacity(s.onSurface, 0.12));
    // The share for disabled content, the same that apply() gives to disabled text in the palette.
    t[QStringLiteral("onSurface38")] = css(withOpacity(s.onSurface, 0.38));
    t[QStringLiteral("onSurfaceVariant")] = css(s.onSurfaceVariant);
    t[QStringLiteral("outline")] = css(s.outline);
    t[QStringLiteral("outlineVariant")] = css(s.outlineVariant);
    t[QStringLiteral("surfaceContainerLowest")] = css(s.surfaceContainerLowest);
    t[QStringLiteral("surfaceContainerLow")] = css(s.surfaceContainerLow);
    t[QStringLiteral("surfaceContainer")] = css(s.surfaceContainer);
    t[QStringLiteral("surfaceContainerHigh")] = css(s.surfaceContainerHigh);
    t[QStringLiteral("surfaceContainerHighest")] = css(s.surfaceContainerHighest);
    t[QStringLiteral("inverseSurface")] = css(s.inverseSurface);
    t[QStringLiteral("inverseOnSurface")] = css(s.inverseOnSurface);
    // These four have functions of their own outside the scheme, so another seed leaves them
    // unchanged.
    t[QStringLiteral("statusGreen")] = css(statusGreen());
    t[QStringLiteral("statusRed")] = css(statusRed());
    t[QStringLiteral("statusOrange")] = css(statusOrange());
    t[QStringLiteral("statusLightGrey")] = css(statusLightGrey());
    return t;
}

// Sizes follow Material 3's type scale and component figures, in pixels.
const char16_t* const sheetTemplate = uR"(
QToolTip {
    background: {inverseSurface}; color: {inverseOnSurface};
    border: none; border-radius: 4px; padding: 4px 8px;
}

Card { background: {surfaceContainerLow}; border-radius: 12px; }
QLabel[role="secondary"] { color: {onSurfaceVariant}; }
QLabel[role="error"] { color: {error}; }

QPushButton {
    min-height: 40px; max-height: 40px; padding: 0px 24px; border: none; border-radius: 20px;
    font-size: 14px; font-weight: 500;
    background: {primary}; color: {onPrimary};
}
QPushButton:hover { background: {primaryHover}; }
QPushButton:pressed { background: {primaryPressed}; }
QPushButton:disabled { background: {onSurface12}; color: {onSurface38}; }
QPushButton[busy="true"]:disabled { background: {primary}; color: {onPrimary}; }
QPushButton:focus { outline: none; }

QPushButton[variant="tonal"] { background: {secondaryContainer}; color: {onSecondaryContainer}; }
QPushButton[variant="tonal"]:hover { background: {secondaryContainerHover}; }
QPushButton[variant="tonal"]:pressed { background: {secondaryContainerPressed}; }
QPushButton[variant="tonal"]:disabled { background: {onSurface12}; color: {onSurface38}; }
QPushButton[variant="tonal"][busy="true"]:disabled {
    background: {secondaryContainer}; color: {onSecondaryContainer};
}

QPushButton[variant="outlined"] {
    background: transparent; color: {primary}; border: 1px solid {outline}; padding: 0px 23px;
}
QPushButton[variant="outlined"]:hover { background: {primary8}; }
QPushButton[variant="outlined"]:pressed { background: {primary12}; }
QPushButton[variant="outlined"]:disabled {
    background: transparent; color: {onSurface38}; border-color: {onSurface12};
}

QPushButton[variant="text"] { background: transparent; color: {primary}; padding: 0px 12px; }
QPushButton[variant="text"]:hover { background: {primary8}; }
QPushButton[variant="text"]:pressed { background: {primary12}; }
QPushButton[variant="text"]:disabled { background: transparent; color: {onSurface38}; }

QPushButton[variant="icon"], QToolButton {
    min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px;
    padding: 0px; border: none; border-radius: 20px; background: transparent;
}
QPushButton[variant="icon"]:hover, QToolButton:hover { background: {onSurface8}; }
QPushButton[variant="icon"]:pressed, QToolButton:pressed { background: {onSurface12}; }
QPushButton[variant="icon"]:disabled { background: transparent; }

QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QTextEdit {
    background: {surface}; color: {onSurface};
    border: 1px solid {outline}; border-radius: 4px; padding: 8px 12px;
    selection-background-color: {primaryContainer}; selection-color: {onPrimaryContainer};
}
QLineEdit { lineedit-password-character: 8226; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus {
    border: 2px solid {primary}; padding: 7px 11px;
}
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled {
    color: {onSurface38}; border-color: {onSurface12};
}
QLineEdit[invalid="true"] { border: 2px solid {error}; padding: 7px 11px; }
QComboBox::drop-down { border: none; width: 32px; }
QComboBox QAbstractItemView {
    background: {surfaceContainer}; border: none; padding: 4px 0px;
    selection-background-color: {onSurface8}; selection-color: {onSurface};
}
LogView {
    background: {surfaceContainerLowest}; color: {onSurface};
    border: 1px solid {outlineVariant}; border-radius: 4px; padding: 8px 12px;
}
LogView:focus { border: 2px solid {primary}; padding: 7px 11px; }

TextField QLineEdit, TextField QLineEdit:focus, TextField QLineEdit:disabled {
    background: transparent; border: none; padding: 0px;
}

QCheckBox { spacing: 8px; }
QProgressBar {
    background: {secondaryContainer}; border: none; border-radius: 2px;
    max-height: 4px; min-height: 4px;
}
QProgressBar::chunk { background: {primary}; border-radius: 2px; }

QMenu { background: {surfaceContainer}; border: none; padding: 8px 0px; }
QMenu::item { padding: 8px 16px; color: {onSurface}; }
QMenu::item:selected { background: {onSurface8}; }

QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: {outlineVariant}; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:horizontal { background: {outlineVariant}; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:hover { background: {outline}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QDialog[dialog="true"], QDialog#questionDialog { background: {surfaceContainerHigh}; }
QDialog[dialog="true"] QLabel#dialogTitle { color: {onSurface}; }

QFrame[role="divider"] { background: {outlineVariant}; border: none; max-height: 1px; min-height: 1px; }

VersionFooter {
    background: {statusLightGrey}; border: none; border-top: 1px solid {outlineVariant};
}
VersionFooter QLabel { color: {onSurfaceVariant}; }

NotificationHost QLabel#notificationText { color: #FFFFFF; }
)";

} // namespace

// The static is filled at the first call, once even if threads race for it, and keeps its address
// until exit, so callers may hold the reference. It is const: the colours cannot change while the
// program runs.
const ColorScheme& scheme() {
    static const ColorScheme computed = lightTonalSpotScheme(seed);
    return computed;
}

// Material's green 800, red 800 and orange 800: white text stays readable on them.
QColor statusGreen() {
    return QColor(0x2E, 0x7D, 0x32);
}
QColor statusRed() {
    return QColor(0xC6, 0x28, 0x28);
}
QColor statusOrange() {
    return QColor(0xE6, 0x51, 0x00);
}
QColor statusLightGrey() {
    return QColor(0xEE, 0xEE, 0xEE);
}

// Alpha 60 of 255, about 24 %, is the full strength of the shadow. CardShadow multiplies it by the
// opacity of each of its layers, so the layer at 0.23 is painted at about 5 %.
QColor shadow() {
    return QColor(0, 0, 0, 60);
}

// Changes its own copy of the colour. The opacity replaces the alpha the colour had and does not
// multiply it: applying 0.5 twice still gives 0.5.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont font(TypeStyle style) {
    struct Figures {
        int pixelSize;
        QFont::Weight weight;
    };
    // The lambda is called on the spot so that the figures can be const. The switch has no default
    // label, which lets a compiler warn here when a style is added to TypeStyle without its
    // figures.
    const Figures figures = [style]() -> Figures {
        switch (style) {
        case TypeStyle::HeadlineSmall:
            return {24, QFont::Normal};
        case TypeStyle::TitleLarge:
            return {22, QFont::Normal};
        case TypeStyle::TitleMedium:
            return {16, QFont::Medium};
        case TypeStyle::TitleSmall:
            return {14, QFont::Medium};
        case TypeStyle::BodyLarge:
            return {16, QFont::Normal};
        case TypeStyle::BodyMedium:
            return {14, QFont::Normal};
        case TypeStyle::BodySmall:
            return {12, QFont::Normal};
        case TypeStyle::LabelLarge:
            return {14, QFont::Medium};
        case TypeStyle::LabelMedium:
            return {12, QFont::Medium};
        }
        // Reached only by a value that is none of the enumerators; it gets the figures of
        // BodyMedium.
        return {14, QFont::Normal};
    }();
    // Starting from the system's general font keeps the platform's family; only size and weight
    // are replaced.
    QFont result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixels, as in the style sheet's font sizes, so that both stay in step whatever the logical
    // DPI.
    result.setPixelSize(figures.pixelSize);
    result.setWeight(figures.weight);
    return result;
}

// The size still comes from font(): TitleMedium goes from 16 px medium to 16 px bold.
QFont boldFont(TypeStyle style) {
    QFont result = font(style);
    result.setWeight(QFont::Bold);
    return result;
}

// Sized in points, unlike font(), so the height in pixels follows the logical DPI: 9 points are 12
// pixels at 96 DPI. Qt requires a size above zero.
QFont monospaceFont(int pointSize) {
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPointSize(pointSize);
    return result;
}

// Builds the text anew at each call. The template's borders and paddings are paired: a line edit
// has 1 + 12 px at its sides at rest and 2 + 11 px with focus, so its text does not shift when the
// border thickens. Change both figures together.
QString styleSheet() {
    QString sheet = QString::fromUtf16(sheetTemplate);
    const QHash<QString, QString> values = tokens();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The braces are part of the searched text, so {primary} cannot match within
        // {primaryHover} and the hash's arbitrary order does no harm. The values hold no braces,
        // so a replacement never creates a new placeholder. The braces of the rules themselves
        // stay, because a space or line break follows them and not a token name.
        sheet.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    }
    return sheet;
}

void apply(QApplication& app) {
    // The style goes in before the palette, since switching styles can reset the application's
    // palette. The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const ColorScheme& s = scheme();
    QPalette palette;
    // Without a colour group, setColor() sets the role for the active, inactive and disabled
    // states alike. The loop for disabled text therefore has to come after these lines, which
    // would otherwise overwrite it.
    palette.setColor(QPalette::Window, s.surface);
    palette.setColor(QPalette::WindowText, s.onSurface);
    palette.setColor(QPalette::Base, s.surface);
    palette.setColor(QPalette::AlternateBase, s.surfaceContainer);
    palette.setColor(QPalette::Text, s.onSurface);
    palette.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    palette.setColor(QPalette::Button, s.surfaceContainerLow);
    palette.setColor(QPalette::ButtonText, s.primary);
    palette.setColor(QPalette::Highlight, s.primary);
    palette.setColor(QPalette::HighlightedText, s.onPrimary);
    palette.setColor(QPalette::ToolTipBase, s.inverseSurface);
    palette.setColor(QPalette::ToolTipText, s.inverseOnSurface);
    palette.setColor(QPalette::Link, s.primary);
    palette.setColor(QPalette::Light, s.surfaceContainerLowest);
    palette.setColor(QPalette::Midlight, s.surfaceContainerHigh);
    palette.setColor(QPalette::Mid, s.outlineVariant);
    palette.setColor(QPalette::Dark, s.outline);
    palette.setColor(QPalette::Shadow, shadow());
    const QColor disabled = withOpacity(s.onSurface, 0.38);
    // Only the text roles fade; backgrounds keep their colour when a widget is disabled.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    app.setPalette(palette);
    // Called for its effect, loading the icon font at startup; the returned family is not needed
    // here.
    iconFontFamily();
    // Widgets whose rules in the sheet give no font size, such as line edits, keep this 14 px
    // font.
    app.setFont(font(TypeStyle::BodyMedium));
    app.setStyleSheet(styleSheet());
    // The sheet removes the focus outline of push buttons and gives them no other focus rule, so
    // the ring is what marks them for keyboard users.
    FocusRing::install(app);
}

} // namespace theme
