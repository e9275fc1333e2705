/*
 * Converts between packed ARGB colours and hue, chroma and tone, where hue and chroma come from
 * CAM16 and tone is L*. The forward path, hctFromArgb, goes through linear sRGB, XYZ and cone
 * responses. The way back, argbFromHct, first asks findResultByJ for the exact colour and, when
 * that lies outside sRGB, takes the one bisectToLimit finds at the gamut's edge with the same hue
 * and luminance. Both directions share the standard viewing conditions and the solver matrices,
 * each built once on first use.
 */
#include "theme/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Conversions and solver after Google's Material colour utilities
// (Apache-2.0), whose published algorithm this follows step by step so that
// the colours agree with theirs to the last bit.

namespace hct {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double pi = std::numbers::pi;

// Linear sRGB (0..100) to XYZ, and XYZ to the CAM16 cone responses.
constexpr Mat3 xyzFromLinrgb{{{0.41233895, 0.35762064, 0.18051042},
                              {0.2126, 0.7152, 0.0722},
                              {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 cam16FromXyz{{{0.401288, 0.650173, -0.051461},
                             {-0.250268, 1.204414, 0.045854},
                             {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

// Treats the vector as a column despite its name: component i is the dot product of the vector
// with the matrix's row i.
Vec3 multiply(const Vec3& row, const Mat3& matrix) {
    Vec3 result{};
    for (std::size_t i = 0; i < 3; ++i) {
        result[i] = row[0] * matrix[i][0] + row[1] * matrix[i][1] + row[2] * matrix[i][2];
    }
    return result;
}

// Applying product(left, right) with multiply is the same as applying right first and then left.
Mat3 product(const Mat3& left, const Mat3& right) {
    Mat3 result{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            result[i][j] =
                left[i][0] * right[0][j] + left[i][1] * right[1][j] + left[i][2] * right[2][j];
        }
    }
    return result;
}

// Cofactors, transposed and divided by the determinant. The matrix must be invertible, as there is
// no check for a zero determinant.
Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return {{{(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det,
              (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
              (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
             {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det,
              (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
              (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
             {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det,
              (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
              (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}}};
}

double signum(double x) {
    return x < 0.0 ? -1.0 : (x == 0.0 ? 0.0 : 1.0);
}

double lerp(double start, double stop, double amount) {
    return (1.0 - amount) * start + amount * stop;
}

// fmod keeps the sign of its input, so negative results are shifted up: 420 gives 60 and -30 gives
// 330.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// The added four full turns make the sum positive before fmod, for angles down to -8 pi.
// Differences between two atan2 results stay well within that: -pi/2 gives 3 pi/2.
double sanitizeRadians(double angle) {
    return std::fmod(angle + pi * 8.0, pi * 2.0);
}

// sRGB transfer curve, 8-bit component <-> linear 0..100.
double linearized(int component) {
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936) {
        return normalized / 12.92 * 100.0;
    }
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// The exact (unrounded) 0..255 value of a linear component.
double trueDelinearized(double linear) {
    const double normalized = linear / 100.0;
    const double delinearized = normalized <= 0.0031308
                                    ? normalized * 12.92
                                    : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

// Rounds to the nearest integer; the clamp absorbs inputs slightly outside 0..100, such as the
// 100.01 that findResultByJ tolerates.
int delinearized(double linear) {
    return std::clamp(static_cast<int>(std::floor(trueDelinearized(linear) + 0.5)), 0, 255);
}

// The alpha byte is always FF, so even black is nonzero. findResultByJ depends on this to use 0
// for "no such colour".
Argb argbFromRgb(int red, int green, int blue) {
    return 0xFF000000u | (static_cast<Argb>(red) << 16) | (static_cast<Argb>(green) << 8) |
           static_cast<Argb>(blue);
}

Argb argbFromLinrgb(const Vec3& linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 linrgbFromArgb(Argb argb) {
    return {linearized(static_cast<int>((argb >> 16) & 0xFF)),
            linearized(static_cast<int>((argb >> 8) & 0xFF)),
            linearized(static_cast<int>(argb & 0xFF))};
}

// Cube root with a straight segment near zero, where the root would become infinitely steep. The
// two pieces meet at e, about 0.00886.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Undoes labF piece by piece; 16/116 maps back to 0.
double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

// Derives the factors that depend only on the surroundings, so that colours can share them. The
// background L* must be above 0: at 0, n is 0 and the division for nbb has no finite result.
ViewingConditions makeViewingConditions(const Vec3& whitePoint, double adaptingLuminance,
                                        double backgroundLstar, double surround) {
    const Vec3 rgbW = multiply(whitePoint, cam16FromXyz);
    // The standard surround of 2.0 gives f = 1.0, and the interpolation then ends at c = 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c =
        f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    Vec3 rgbD{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Mixes full adaptation to the white point (100 / rgbW) with none (1) in proportion d,
        // which is about 0.85 under the standard conditions.
        rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    }
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    Vec3 rgbA{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // Filled by position, so the order must follow the fields of ViewingConditions. nbb is passed
    // twice on purpose: two fields take the same value.
    return {n, aw, nbb, nbb, c, f, rgbD, fl, std::pow(fl, 0.25), z};
}

// --- Solver -----------------------------------------------------------------
// Works in linear sRGB, where a tone is a plane of constant Y. If the
// requested chroma is reachable, Newton's method on J finds it; otherwise the
// answer is where the hue's line leaves the RGB cube on that plane, found by
// bisection across the cube's edges and then across the planes where an 8-bit
// component changes.

// Linear sRGB to cone responses already scaled by the standard conditions'
// discounting and luminance adaptation, and back.
struct SolverMatrices {
    Mat3 scaledDiscountFromLinrgb;
    Mat3 linrgbFromScaledDiscount;
};

const SolverMatrices& solverMatrices() {
    static const SolverMatrices matrices = [] {
        const ViewingConditions& vc = ViewingConditions::standard();
        Mat3 scaled = product(cam16FromXyz, xyzFromLinrgb);
        for (std::size_t i = 0; i < 3; ++i) {
            for (double& value : scaled[i]) {
                // Each row takes its channel's factor, so one multiplication replaces the separate
                // scaling steps that cam16FromArgb performs.
                value *= vc.rgbD[i] * vc.fl / 100.0;
            }
        }
        return SolverMatrices{scaled, inverse(scaled)};
    }();
    return matrices;
}

// Linear component values at which the 8-bit component rounds to the next
// integer: planes[i] lies between i and i + 1.
const std::array<double, 255>& criticalPlanes() {
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            const double normalized = (static_cast<double>(i) + 0.5) / 255.0;
            // The same curve as linearized, repeated because that function takes whole components
            // and these lie halfway: the first plane is at 0.5, which gives about 0.0152.
            result[i] = normalized <= 0.040449936
                            ? normalized / 12.92 * 100.0
                            : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return result;
    }();
    return planes;
}

constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

// Works on the magnitude and puts the sign back, since a fractional power of a negative number is
// not a number. The result stays between -400 and 400.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Solves the formula above for af. A magnitude beyond 400 makes the quotient negative, and the
    // floor at 0 keeps the power defined.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue, in radians, of a linear sRGB colour.
double hueOf(const Vec3& linrgb) {
    const Vec3 scaled = multiply(linrgb, solverMatrices().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    // Must stay the same as the a and b formulas in cam16FromArgb, or the solver would aim at a
    // different hue from the one reported.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// Whether b is met before c when turning upwards from a. From 350 degrees, 10 comes before 40 (20
// < 50), although 10 is less than 350.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The point of segment source→target whose `axis` coordinate is `coordinate`.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, std::size_t axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The nth of the 12 points where the plane of luminance y may cross an edge
// of the RGB cube, or {-1, -1, -1} when the plane misses that edge.
Vec3 nthVertex(double y, int n) {
    const double kR = yFromLinrgb[0];
    const double kG = yFromLinrgb[1];
    const double kB = yFromLinrgb[2];
    // The two fixed coordinates run through (0,0), (0,100), (100,0) and (100,100), while n / 4
    // picks the free axis: red, green, then blue. For y = 50, n = 0 needs red = 235 and misses,
    // while n = 4 gives green = 69.9.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double g = (y - coordB * kR - coordA * kB) / kG;
        return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1.0, -1.0, -1.0};
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1.0, -1.0, -1.0};
}

// The edge of the plane's polygon whose hues enclose the target hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0.0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        // The second vertex found must be let through by the flag: left and right are still the
        // same point, and no hue lies within an arc of zero width.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// planes[i] sits at component i + 0.5, hence the shift by half: 100.2 lies between planes 99 and
// 100. The ends of the range give -1 and 255, which are not valid indices and serve only as outer
// bounds.
int criticalPlaneBelow(double x) {
    return static_cast<int>(std::floor(x - 0.5));
}
int criticalPlaneAbove(double x) {
    return static_cast<int>(std::ceil(x - 0.5));
}

// The colour of the target hue on the gamut's edge at luminance y.
Vec3 bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane = 0;
        int rPlane = 0;
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // At most 256 planes separate the ends, and eight halvings bring that down to 1. While the
        // gap exceeds 1 the middle lies strictly between the bounds, so it is a valid index from 0
        // to 254.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[static_cast<std::size_t>(mPlane)],
                                           right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// The colour of exactly that hue and chroma at luminance y, or 0 when it lies
// outside sRGB.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions& vc = ViewingConditions::standard();
    // Starting guess only; for y = 18.42, which is tone 50, it is about 47.2.
    double j = std::sqrt(y) * 11.0;
    // This and the lines computing alpha and t run the chroma formulas of cam16FromArgb backwards,
    // so a change there needs its counterpart here.
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    // Each round builds the colour for the current j and compares its luminance with y. Luminance
    // grows roughly with the square of j: at j = 50 with fnj = 20 and y = 18, the step gives 47.5,
    // and 20 * 0.95 * 0.95 = 18.05.
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jNormalized = j / 100.0;
        // The guard avoids dividing by zero; an alpha of 0 leads to a grey.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // The length of the (a, b) vector that yields t at this hue, found by solving the forward
        // formula for it.
        const double gamma =
            23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the forward equations for p2, a and b to recover the three adapted responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, solverMatrices().linrgbFromScaledDiscount);
        // A negative component means the colour left sRGB on the way, so the search stops and the
        // caller takes the gamut's edge.
        if (linrgb[0] < 0.0 || linrgb[1] < 0.0 || linrgb[2] < 0.0) {
            return 0;
        }
        const double fnj =
            yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0.0) {
            return 0;
        }
        // The fifth round is accepted as it stands, even without reaching the tolerance. The upper
        // limit leaves 0.01 for rounding, which delinearized clamps away.
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return argbFromLinrgb(linrgb);
        }
        // Newton's step, with 2 * fn(j) / j as the derivative's estimate.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

const ViewingConditions& ViewingConditions::standard() {
    // The adapting luminance works out at about 11.73, from the luminance 18.42 of L* 50.
    static const ViewingConditions conditions =
        makeViewingConditions(whitePointD65, 200.0 / pi * yFromLstar(50.0) / 100.0, 50.0, 2.0);
    return conditions;
}

// Adapts each cone response to the viewing conditions, then combines the three into opponent
// values a and b, whose angle is the hue, and into an achromatic response that gives j. Black has
// no response at all and comes out as hue, chroma and j of 0.
Cam16 cam16FromArgb(Argb argb, const ViewingConditions& vc) {
    const Vec3 xyz = multiply(linrgbFromArgb(argb), xyzFromLinrgb);
    const Vec3 cone = multiply(xyz, cam16FromXyz);
    Vec3 adapted{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        const double af = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = signum(discounted) * 400.0 * af / (af + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / pi;
    const double hue = atanDegrees < 0.0      ? atanDegrees + 360.0
                       : atanDegrees >= 360.0 ? atanDegrees - 360.0
                                              : atanDegrees;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Luminance on a 0..100 scale: L* 50 gives 18.42, since (66 / 116) cubed is 0.1842.
double yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(Argb argb) {
    return lstarFromY(multiply(linrgbFromArgb(argb), xyzFromLinrgb)[1]);
}

Hct hctFromArgb(Argb argb) {
    const Cam16 cam = cam16FromArgb(argb);
    // Tone is L*, computed apart from CAM16; the lightness j in cam is not used for it.
    return {cam.hue, cam.chroma, lstarFromArgb(argb)};
}

Argb argbFromHct(double hue, double chroma, double tone) {
    // Without chroma, or at the ends of the tone range, the answer is a grey and the solver is
    // skipped. Tones below 0 or above 100 also land here and are clamped to black or white.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        const int grey = delinearized(yFromLstar(tone));
        return argbFromRgb(grey, grey, grey);
    }
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * pi;
    const double y = yFromLstar(tone);
    const Argb exact = findResultByJ(hueRadians, chroma, y);
    return exact != 0 ? exact : argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace hct
