#pragma once

// HCT colour space (hue and chroma of CAM16, tone as CIE L*), and the solver
// that finds the sRGB colour nearest to a hue, chroma and tone. The algorithm
// follows Google's Material colour utilities (Apache-2.0).

#include <array>
#include <cstdint>

namespace hct {

// Opaque sRGB colour as 0xAARRGGBB.
using Argb = std::uint32_t;

// CAM16 viewing conditions.
struct ViewingConditions {
    double n;
    double aw;
    double nbb;
    double ncb;
    double c;
    double nc;
    std::array<double, 3> rgbD;
    double fl;
    double flRoot;
    double z;

    // sRGB on a D65 white, 200/π cd/m² adapting luminance, an L* 50
    // background, average surround, illuminant not discounted.
    static const ViewingConditions& standard();
};

struct Cam16 {
    double hue; // degrees, 0..360
    double chroma;
    double j; // lightness
};

struct Hct {
    double hue;    // degrees, 0..360
    double chroma; // unbounded; what sRGB reaches depends on hue and tone
    double tone;   // L*, 0..100
};

Cam16 cam16FromArgb(Argb argb, const ViewingConditions& conditions = ViewingConditions::standard());

// Relative luminance Y (0..100) and CIE L* (0..100).
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);

Hct hctFromArgb(Argb argb);

// The sRGB colour of that hue and tone whose chroma is nearest the requested
// one: the exact chroma when sRGB holds it, the gamut's edge otherwise.
Argb argbFromHct(double hue, double chroma, double tone);

} // namespace hct
