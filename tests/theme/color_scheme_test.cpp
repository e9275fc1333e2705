/*
 * Compares the theme's colours with fixed reference values: the roles of a scheme, single palette
 * tones, and the conversion between ARGB and hue, chroma and tone in both directions. A slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once for each row,
 * where QFETCH picks the columns by name and type. Roles are reached through a shared map from a
 * name to a member pointer, which lets the tables name them as text. Most results are compared as
 * #RRGGBB strings, so a mismatch is readable in the test output.
 */
#include "theme/color_scheme.h"
#include "theme/hct.h"

#include <QHash>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

// Expected colours come from the Material colour utilities (JavaScript package
// 0.3.0), computed for the same inputs.

namespace {

// Maps each name to a pointer to member, so that scheme.*pointer reads the colour from any scheme.
// The map is built at the first call and shared afterwards. A role added to ColorScheme needs an
// entry here and a new count in everyRoleIsSet.
const QHash<QString, QColor ColorScheme::*>& roles() {
    static const QHash<QString, QColor ColorScheme::*> byName{
        {u"primary"_s, &ColorScheme::primary},
        {u"onPrimary"_s, &ColorScheme::onPrimary},
        {u"primaryContainer"_s, &ColorScheme::primaryContainer},
        {u"onPrimaryContainer"_s, &ColorScheme::onPrimaryContainer},
        {u"secondary"_s, &ColorScheme::secondary},
        {u"onSecondary"_s, &ColorScheme::onSecondary},
        {u"secondaryContainer"_s, &ColorScheme::secondaryContainer},
        {u"onSecondaryContainer"_s, &ColorScheme::onSecondaryContainer},
        {u"tertiary"_s, &ColorScheme::tertiary},
        {u"onTertiary"_s, &ColorScheme::onTertiary},
        {u"tertiaryContainer"_s, &ColorScheme::tertiaryContainer},
        {u"onTertiaryContainer"_s, &ColorScheme::onTertiaryContainer},
        {u"error"_s, &ColorScheme::error},
        {u"onError"_s, &ColorScheme::onError},
        {u"errorContainer"_s, &ColorScheme::errorContainer},
        {u"onErrorContainer"_s, &ColorScheme::onErrorContainer},
        {u"surface"_s, &ColorScheme::surface},
        {u"onSurface"_s, &ColorScheme::onSurface},
        {u"surfaceVariant"_s, &ColorScheme::surfaceVariant},
        {u"onSurfaceVariant"_s, &ColorScheme::onSurfaceVariant},
        {u"outline"_s, &ColorScheme::outline},
        {u"outlineVariant"_s, &ColorScheme::outlineVariant},
        {u"surfaceDim"_s, &ColorScheme::surfaceDim},
        {u"surfaceBright"_s, &ColorScheme::surfaceBright},
        {u"surfaceContainerLowest"_s, &ColorScheme::surfaceContainerLowest},
        {u"surfaceContainerLow"_s, &ColorScheme::surfaceContainerLow},
        {u"surfaceContainer"_s, &ColorScheme::surfaceContainer},
        {u"surfaceContainerHigh"_s, &ColorScheme::surfaceContainerHigh},
        {u"surfaceContainerHighest"_s, &ColorScheme::surfaceContainerHighest},
        {u"inverseSurface"_s, &ColorScheme::inverseSurface},
        {u"inverseOnSurface"_s, &ColorScheme::inverseOnSurface},
        {u"inversePrimary"_s, &ColorScheme::inversePrimary},
    };
    return byName;
}

// QColor::name gives lower-case digits while the tables hold upper-case ones: #4a5d92 becomes
// #4A5D92. HexRgb leaves the alpha out, which is why everyRoleIsSet checks it separately.
QString hexOf(QColor color) {
    return color.name(QColor::HexRgb).toUpper();
}

// A #RRGGBB string carries no alpha and parses as opaque, so "#0066FF" becomes 0xFF0066FF.
hct::Argb argbOf(const QString& hex) {
    return QColor(hex).rgb();
}

} // namespace

// Qt Test finds the tests by their slot names: a _data slot must keep exactly the name of the test
// it feeds, or that test runs without its rows.
class TestColorScheme : public QObject {
    Q_OBJECT

private slots:
    void schemeRoles_data();
    void schemeRoles();
    void everyRoleIsSet();
    void paletteTones_data();
    void paletteTones();
    void solverReachesOrClampsChroma_data();
    void solverReachesOrClampsChroma();
    void noChromaIsGreyWhateverTheHue();
    void hctOfColour_data();
    void hctOfColour();
    void colourSurvivesRoundTrip_data();
    void colourSurvivesRoundTrip();
};

void TestColorScheme::schemeRoles_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");

    // One seed with a value for every entry of roles(), 32 in all, so a role computed from the
    // wrong palette or tone shows up under its own name.
    const QList<std::pair<QString, QString>> blue{
        {u"primary"_s, u"#4A5D92"_s},
        {u"onPrimary"_s, u"#FFFFFF"_s},
        {u"primaryContainer"_s, u"#DAE1FF"_s},
        {u"onPrimaryContainer"_s, u"#314578"_s},
        {u"secondary"_s, u"#585E71"_s},
        {u"onSecondary"_s, u"#FFFFFF"_s},
        {u"secondaryContainer"_s, u"#DDE2F9"_s},
        {u"onSecondaryContainer"_s, u"#414659"_s},
        {u"tertiary"_s, u"#735471"_s},
        {u"onTertiary"_s, u"#FFFFFF"_s},
        {u"tertiaryContainer"_s, u"#FFD6F9"_s},
        {u"onTertiaryContainer"_s, u"#5A3D58"_s},
        {u"error"_s, u"#BA1A1A"_s},
        {u"onError"_s, u"#FFFFFF"_s},
        {u"errorContainer"_s, u"#FFDAD6"_s},
        {u"onErrorContainer"_s, u"#93000A"_s},
        {u"surface"_s, u"#FAF8FF"_s},
        {u"onSurface"_s, u"#1A1B21"_s},
        {u"surfaceVariant"_s, u"#E2E2EC"_s},
        {u"onSurfaceVariant"_s, u"#45464F"_s},
        {u"outline"_s, u"#757680"_s},
        {u"outlineVariant"_s, u"#C5C6D0"_s},
        {u"surfaceDim"_s, u"#DAD9E0"_s},
        {u"surfaceBright"_s, u"#FAF8FF"_s},
        {u"surfaceContainerLowest"_s, u"#FFFFFF"_s},
        {u"surfaceContainerLow"_s, u"#F4F3FA"_s},
        {u"surfaceContainer"_s, u"#EEEDF4"_s},
        {u"surfaceContainerHigh"_s, u"#E8E7EF"_s},
        {u"surfaceContainerHighest"_s, u"#E3E2E9"_s},
        {u"inverseSurface"_s, u"#2F3036"_s},
        {u"inverseOnSurface"_s, u"#F1F0F7"_s},
        {u"inversePrimary"_s, u"#B3C5FF"_s},
    };
    // The row name joins seed and role, as in "#0066FF primary", so a failure tells which of the
    // rows it was and one row can be run alone.
    for (const auto& [role, expected] : blue) {
        QTest::addRow("#0066FF %s", qPrintable(role)) << u"#0066FF"_s << role << expected;
    }

    // Other hues, so that the solver is not right for one seed only; yellow
    // is where sRGB's gamut is most lopsided.
    const QList<std::tuple<QString, QString, QString>> others{
        {u"#D32F2F"_s, u"primary"_s, u"#904A45"_s},
        {u"#D32F2F"_s, u"onPrimaryContainer"_s, u"#73332F"_s},
        {u"#D32F2F"_s, u"secondaryContainer"_s, u"#FFDAD6"_s},
        {u"#D32F2F"_s, u"tertiary"_s, u"#725B2E"_s},
        {u"#D32F2F"_s, u"surface"_s, u"#FFF8F7"_s},
        {u"#D32F2F"_s, u"outline"_s, u"#857371"_s},
        {u"#D32F2F"_s, u"inversePrimary"_s, u"#FFB3AC"_s},
        {u"#2E7D32"_s, u"primary"_s, u"#3C6939"_s},
        {u"#2E7D32"_s, u"onPrimaryContainer"_s, u"#245024"_s},
        {u"#2E7D32"_s, u"secondaryContainer"_s, u"#D6E8CE"_s},
        {u"#2E7D32"_s, u"tertiaryContainer"_s, u"#BCEBF0"_s},
        {u"#2E7D32"_s, u"surfaceContainerHigh"_s, u"#E6E9E0"_s},
        {u"#2E7D32"_s, u"inversePrimary"_s, u"#A1D39A"_s},
        {u"#FFEB3B"_s, u"primary"_s, u"#685F12"_s},
        {u"#FFEB3B"_s, u"onPrimaryContainer"_s, u"#4F4800"_s},
        {u"#FFEB3B"_s, u"tertiary"_s, u"#406652"_s},
        {u"#FFEB3B"_s, u"surface"_s, u"#FFF9EB"_s},
        {u"#FFEB3B"_s, u"outline"_s, u"#7B7768"_s},
        {u"#FFEB3B"_s, u"inversePrimary"_s, u"#D4C871"_s},
    };
    for (const auto& [seed, role, expected] : others) {
        QTest::addRow("%s %s", qPrintable(seed), qPrintable(role)) << seed << role << expected;
    }
}

void TestColorScheme::schemeRoles() {
    QFETCH(QString, seed);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    // An unknown name has to stop here: QHash::value would return a null member pointer for it,
    // and applying that to the scheme below is undefined behaviour.
    QVERIFY2(roles().contains(role), qPrintable(role));

    const ColorScheme scheme = lightTonalSpotScheme(QColor(seed));

    QCOMPARE(hexOf(scheme.*roles().value(role)), expected);
}

void TestColorScheme::everyRoleIsSet() {
    const ColorScheme scheme = lightTonalSpotScheme(QColor(u"#0066FF"_s));

    // The count catches an entry dropped from the map, which the loop below cannot notice since it
    // visits only what is there.
    QCOMPARE(roles().size(), 32);
    for (auto role = roles().cbegin(); role != roles().cend(); ++role) {
        // A default-constructed QColor is invalid, so a role that the scheme left unassigned fails
        // here instead of passing as black.
        QVERIFY2((scheme.*role.value()).isValid(), qPrintable(role.key()));
        QCOMPARE((scheme.*role.value()).alpha(), 255);
    }
}

// Takes dark, middle and light tones of several colours. The two ends are fixed whatever the
// colour: tone 0 must be pure black and tone 100 pure white.
void TestColorScheme::paletteTones_data() {
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QString>("expected");

    QTest::newRow("#0066FF 10") << u"#0066FF"_s << 10.0 << u"#001849"_s;
    QTest::newRow("#0066FF 40") << u"#0066FF"_s << 40.0 << u"#0054D6"_s;
    // The same #DAE1FF as primaryContainer in the scheme table, while tone 40 gives #0054D6 and
    // the scheme's primary is the duller #4A5D92.
    QTest::newRow("#0066FF 90") << u"#0066FF"_s << 90.0 << u"#DAE1FF"_s;
    QTest::newRow("#D32F2F 10") << u"#D32F2F"_s << 10.0 << u"#410003"_s;
    QTest::newRow("#D32F2F 40") << u"#D32F2F"_s << 40.0 << u"#BA1A20"_s;
    QTest::newRow("#2E7D32 40") << u"#2E7D32"_s << 40.0 << u"#1B6D24"_s;
    QTest::newRow("#2E7D32 90") << u"#2E7D32"_s << 90.0 << u"#A3F69C"_s;
    QTest::newRow("#FFEB3B 10") << u"#FFEB3B"_s << 10.0 << u"#201C00"_s;
    QTest::newRow("#FFEB3B 90") << u"#FFEB3B"_s << 90.0 << u"#F9E534"_s;
    QTest::newRow("tone 0 is black") << u"#0066FF"_s << 0.0 << u"#000000"_s;
    QTest::newRow("tone 100 is white") << u"#0066FF"_s << 100.0 << u"#FFFFFF"_s;
}

void TestColorScheme::paletteTones() {
    QFETCH(QString, colour);
    QFETCH(double, tone);
    QFETCH(QString, expected);

    QCOMPARE(hexOf(paletteTone(QColor(colour), tone)), expected);
}

// Mixes one colour that sRGB can show with several whose chroma it cannot reach, at hues around
// the circle and at tones close to white and to black, where little chroma is left.
void TestColorScheme::solverReachesOrClampsChroma_data() {
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QString>("expected");

    // The hue is that of #0066FF in hctOfColour_data. With chroma 36 and tone 40 it gives #4A5D92,
    // the primary of that seed's scheme, so this row tells a fault of the solver from one of the
    // scheme.
    QTest::newRow("in gamut") << 271.24511542573873 << 36.0 << 40.0 << u"#4A5D92"_s;
    QTest::newRow("hue 0 beyond gamut") << 0.0 << 200.0 << 50.0 << u"#E7007D"_s;
    QTest::newRow("yellow-green beyond gamut") << 120.0 << 150.0 << 70.0 << u"#9DB600"_s;
    QTest::newRow("blue beyond gamut") << 270.0 << 150.0 << 30.0 << u"#0040A0"_s;
    QTest::newRow("cyan near white") << 200.0 << 100.0 << 95.0 << u"#B9FDFF"_s;
    QTest::newRow("orange near white") << 60.0 << 120.0 << 90.0 << u"#FFDCC1"_s;
    QTest::newRow("violet near black") << 300.0 << 150.0 << 5.0 << u"#170041"_s;
    // A hue outside the circle must wrap: 631.245 less 360 is 271.245, so the expected colour is
    // that of the first row.
    QTest::newRow("hue beyond 360") << 631.24511542573873 << 36.0 << 40.0 << u"#4A5D92"_s;
}

void TestColorScheme::solverReachesOrClampsChroma() {
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    QFETCH(QString, expected);

    const hct::Argb argb = hct::argbFromHct(hue, chroma, tone);

    QCOMPARE(hexOf(QColor::fromRgb(argb)), expected);
    // Out of gamut, chroma gives way; tone is kept to the nearest 8-bit colour.
    const hct::Hct reached = hct::hctFromArgb(argb);
    // Chroma has only an upper bound, since a clamped row such as 200 at tone 50 comes back far
    // lower. The half unit leaves room for rounding to 8-bit channels, which can lift the chroma
    // slightly above the one asked for.
    QVERIFY(reached.chroma <= chroma + 0.5);
    // Tone is bounded on both sides, for clamped rows too: a solver that gave up lightness to keep
    // the chroma would fail here.
    QVERIFY(std::abs(reached.tone - tone) < 0.5);
}

// Without chroma the hue has no meaning, so two hues half a circle apart must give the same grey.
// The second call uses a chroma just above zero, which must not let rounding tint one channel.
void TestColorScheme::noChromaIsGreyWhateverTheHue() {
    QCOMPARE(hexOf(QColor::fromRgb(hct::argbFromHct(120.0, 0.0, 50.0))), u"#777777"_s);
    QCOMPARE(hexOf(QColor::fromRgb(hct::argbFromHct(300.0, 0.00001, 50.0))), u"#777777"_s);
}

// Reference values in full double precision. White has a chroma of about 2.87 and a hue of its own
// here, so a shortcut that returned zero chroma for it would fail.
void TestColorScheme::hctOfColour_data() {
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");

    QTest::newRow("#0066FF") << u"#0066FF"_s << 271.24511542573873 << 75.34145935350409
                             << 47.90877437027894;
    QTest::newRow("#D32F2F") << u"#D32F2F"_s << 23.563745077986436 << 83.3189696537935
                             << 47.08862005616416;
    QTest::newRow("#FFEB3B") << u"#FFEB3B"_s << 104.00799391678113 << 62.26551979957381
                             << 92.12832188698677;
    QTest::newRow("#FFFFFF") << u"#FFFFFF"_s << 209.49195947383808 << 2.8690352036774005 << 100.0;
}

void TestColorScheme::hctOfColour() {
    QFETCH(QString, colour);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);

    const hct::Hct hct = hct::hctFromArgb(argbOf(colour));

    // An absolute tolerance of 1e-9 holds the conversion to the reference far below what an 8-bit
    // colour could show. A failure prints 17 significant digits, enough to tell any two doubles
    // apart.
    QVERIFY2(std::abs(hct.hue - hue) < 1e-9, qPrintable(QString::number(hct.hue, 'g', 17)));
    QVERIFY2(std::abs(hct.chroma - chroma) < 1e-9,
             qPrintable(QString::number(hct.chroma, 'g', 17)));
    QVERIFY2(std::abs(hct.tone - tone) < 1e-9, qPrintable(QString::number(hct.tone, 'g', 17)));
}

void TestColorScheme::colourSurvivesRoundTrip_data() {
    QTest::addColumn<QString>("colour");

    // Covers channel extremes, mixed values and greys, and with #010101 and #FEFEFE the colours
    // one step from black and white, where a small error would reach the neighbouring colour.
    for (const QString& colour :
         {u"#0066FF"_s, u"#FF0000"_s, u"#00FF00"_s, u"#0000FF"_s, u"#00FFFF"_s, u"#FF00FF"_s,
          u"#FFEB3B"_s, u"#123456"_s, u"#808080"_s, u"#000000"_s, u"#FFFFFF"_s, u"#010101"_s,
          u"#FEFEFE"_s}) {
        QTest::newRow(qPrintable(colour)) << colour;
    }
}

void TestColorScheme::colourSurvivesRoundTrip() {
    QFETCH(QString, colour);

    const hct::Hct hct = hct::hctFromArgb(argbOf(colour));

    // The unrounded hue, chroma and tone go straight back in, so the result must be the very same
    // 8-bit colour, not a near one.
    QCOMPARE(hexOf(QColor::fromRgb(hct::argbFromHct(hct.hue, hct.chroma, hct.tone))), colour);
}

// QColor needs no window system, so the test runs with a core application only. The generated moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestColorScheme)
#include "color_scheme_test.moc"
