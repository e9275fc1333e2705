#pragma once

#include <QColor>

// The colour roles of a Material 3 scheme.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
};

// Material 3 light scheme, tonal-spot variant, from an opaque seed colour.
ColorScheme lightTonalSpotScheme(QColor seed);

// The tonal palette of a colour (its own hue and chroma) at a tone 0..100.
QColor paletteTone(QColor color, double tone);
