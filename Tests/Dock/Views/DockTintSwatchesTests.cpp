#include "Dock/Views/DockTintSwatches.h"
#include "Look/SystemAppearance.h"
#include "UI/Qt/Inspector.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

QImage decoded(const std::shared_ptr<const EncodedImage>& image) {
    QImage result;
    result.loadFromData(image->bytes.data(), static_cast<int>(image->bytes.size()), "PNG");
    return result.convertToFormat(QImage::Format_ARGB32);
}

// The pixel under the point (x, y), in points of a swatch drawn at scale 2.
QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x * 2), int(y * 2)); }

bool near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

void save(const std::shared_ptr<const EncodedImage>& image, const std::string& name) {
    std::ofstream(std::string(HARBEX_TEST_ARTIFACT_DIR) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image->bytes.data()), std::streamsize(image->bytes.size()));
}

struct LightAppearance {
    LightAppearance() : saved(SystemAppearance::current()) { SystemAppearance::current().isDark = false; }
    ~LightAppearance() { SystemAppearance::current() = saved; }
    SystemAppearance saved;
};

} // namespace

TEST(DockTintSwatches, EveryKindIsASquareOfItsDiameterWithATranslucentRingAndClearCorners) {
    LightAppearance light;
    const std::pair<const char*, std::shared_ptr<const EncodedImage>> swatches[] = {
        {"swatch", DockTint::swatch(Color::green, 24)},
        {"automatic", DockTint::automaticSwatch(24)},
        {"none", DockTint::noneSwatch(24)},
        {"rainbow", DockTint::rainbowSwatch(24)},
    };
    for (const auto& [name, swatch] : swatches) {
        save(swatch, std::string("swatch-") + name + ".png");
        const QImage image = decoded(swatch);
        EXPECT_EQ(image.size(), QSize(48, 48)) << name;
        EXPECT_EQ(at(image, 0.5, 0.5).alpha(), 0) << name; // outside the ring
        // On the ring (1 point in from the top edge): the label ink at 35 % of its 85 %.
        const QColor ring = at(image, 12, 1);
        EXPECT_NEAR(ring.alpha(), std::lround(255 * 0.85 * 0.35), 6) << name;
        EXPECT_LT(ring.red(), 10) << name;
    }
}

TEST(DockTintSwatches, FillsFollowTheirKind) {
    LightAppearance light;
    const QImage plain = decoded(DockTint::swatch(Color::rgb255(0x5E, 0x5C, 0xE6), 24));
    EXPECT_TRUE(near(at(plain, 12, 12), QColor(0x5E, 0x5C, 0xE6)));

    const QImage automatic = decoded(DockTint::automaticSwatch(24));
    EXPECT_TRUE(near(at(automatic, 7, 12), Qt::black));
    EXPECT_TRUE(near(at(automatic, 17, 12), Qt::white));

    // No fill: the middle of the disc away from the diagonal stays clear; on
    // the diagonal from the bottom-left to the top-right lies the red stroke.
    const QImage none = decoded(DockTint::noneSwatch(24));
    EXPECT_EQ(at(none, 8, 8).alpha(), 0);
    EXPECT_EQ(at(none, 16, 16).alpha(), 0);
    const QColor stroke = at(none, 12, 12);
    EXPECT_GT(stroke.red(), 200);
    EXPECT_LT(stroke.green(), 100);
    EXPECT_GT(stroke.alpha(), 200);
}

TEST(DockTintSwatches, TheRainbowStartsRedAtTheTopAndTurnsAnticlockwise) {
    LightAppearance light;
    const QImage rainbow = decoded(DockTint::rainbowSwatch(48));
    // Near the rim, where the white glow has faded: hue 0 just left of the top
    // (the first wedge spans 90°…98°), a quarter turn on (hue 1/4) at the left,
    // half a turn (hue 1/2) at the bottom, three quarters at the right.
    struct Case {
        double x, y, hue;
    } cases[] = {{23, 5, 0.0}, {5, 25, 0.25}, {25, 43, 0.5}, {43, 23, 0.75}};
    for (const auto& c : cases) {
        const QColor pixel = at(rainbow, c.x, c.y).toHsv();
        double hue = pixel.hsvHueF();
        double distance = std::abs(hue - c.hue);
        distance = std::min(distance, 1 - distance);
        EXPECT_LT(distance, 0.05) << c.x << "," << c.y << " hue " << hue;
        EXPECT_GT(pixel.hsvSaturationF(), 0.8);
    }
    // The centre is washed towards white by the glow.
    EXPECT_LT(at(rainbow, 24, 24).toHsv().hsvSaturationF(), 0.9);
}

TEST(DockTintSwatches, MatchingSolidColorGivesTheContentTheGlassesScheme) {
    DockGlassStyle solidWhite;
    solidWhite.solid = true;
    solidWhite.color = Color::white;
    DockGlassStyle frostedGrey;
    frostedGrey.frosted = true;
    frostedGrey.color = Color(0.5, 0.5, 0.5);
    frostedGrey.dark = true;
    struct Case {
        DockGlassStyle glass;
        ColorScheme scheme;
    } cases[] = {{solidWhite, ColorScheme::light}, {frostedGrey, ColorScheme::dark}};
    for (const auto& c : cases) {
        const View view = matchingSolidColor(Text("Hi"), c.glass);
        ASSERT_TRUE(view.node().scheme);
        EXPECT_EQ(*view.node().scheme, c.scheme);
    }
}
