#include "theme/color_scheme.h"

#include "theme/hct.h"

namespace {

// A hue and a chroma, whose colours differ only by tone.
struct TonalPalette {
    double hue;
    double chroma;

    QColor tone(double tone) const {
        return QColor::fromRgb(static_cast<QRgb>(hct::argbFromHct(hue, chroma, tone)));
    }
};

double hueOf(QColor color) {
    return hct::hctFromArgb(color.rgb()).hue;
}

} // namespace

// The tones are Material 3's light dynamic colours at standard contrast. Their
// contrast rules (minimum ratios, distances between paired roles) depend on
// the tones alone, and these tones already satisfy them whatever the seed, so
// no role needs adjusting.
ColorScheme lightTonalSpotScheme(QColor seed) {
    const double hue = hueOf(seed);
    const TonalPalette primary{hue, 36.0};
    const TonalPalette secondary{hue, 16.0};
    const TonalPalette tertiary{hue + 60.0, 24.0};
    const TonalPalette neutral{hue, 6.0};
    const TonalPalette neutralVariant{hue, 8.0};
    const TonalPalette error{25.0, 84.0};

    ColorScheme scheme;
    scheme.primary = primary.tone(40);
    scheme.onPrimary = primary.tone(100);
    scheme.primaryContainer = primary.tone(90);
    scheme.onPrimaryContainer = primary.tone(30);
    scheme.secondary = secondary.tone(40);
    scheme.onSecondary = secondary.tone(100);
    scheme.secondaryContainer = secondary.tone(90);
    scheme.onSecondaryContainer = secondary.tone(30);
    scheme.tertiary = tertiary.tone(40);
    scheme.onTertiary = tertiary.tone(100);
    scheme.tertiaryContainer = tertiary.tone(90);
    scheme.onTertiaryContainer = tertiary.tone(30);
    scheme.error = error.tone(40);
    scheme.onError = error.tone(100);
    scheme.errorContainer = error.tone(90);
    scheme.onErrorContainer = error.tone(30);
    scheme.surface = neutral.tone(98);
    scheme.onSurface = neutral.tone(10);
    scheme.surfaceVariant = neutralVariant.tone(90);
    scheme.onSurfaceVariant = neutralVariant.tone(30);
    scheme.outline = neutralVariant.tone(50);
    scheme.outlineVariant = neutralVariant.tone(80);
    scheme.surfaceDim = neutral.tone(87);
    scheme.surfaceBright = neutral.tone(98);
    scheme.surfaceContainerLowest = neutral.tone(100);
    scheme.surfaceContainerLow = neutral.tone(96);
    scheme.surfaceContainer = neutral.tone(94);
    scheme.surfaceContainerHigh = neutral.tone(92);
    scheme.surfaceContainerHighest = neutral.tone(90);
    scheme.inverseSurface = neutral.tone(20);
    scheme.inverseOnSurface = neutral.tone(95);
    scheme.inversePrimary = primary.tone(80);
    return scheme;
}

QColor paletteTone(QColor color, double tone) {
    const hct::Hct source = hct::hctFromArgb(color.rgb());
    return TonalPalette{source.hue, source.chroma}.tone(tone);
}
