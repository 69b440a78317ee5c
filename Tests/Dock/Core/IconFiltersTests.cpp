/*
 * Runs the icon colour filters on a small hand-made image and checks single pixels and the alpha
 * channel afterwards. The filters called directly change the image in place, while
 * IconFilters::apply returns a result for a whole customization. Each check starts from a fresh
 * sample(), which also serves as the unchanged reference. The rules held throughout are that alpha
 * survives every filter and that a setting without effect leaves the colours as they were.
 */
#include "Dock/Core/IconFilters.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace harbex {
namespace {

// A 4 × 4 icon: transparent corners, a grey pixel, pure red, half-transparent blue, the rest orange.
RGBAImage sample() {
    RGBAImage image(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = 255, p[1] = 150, p[2] = 0, p[3] = 255;
        }
    }
    // The first pair fixes the element type, so the other corners can be plain braces.
    for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {0, 3}, {3, 3}}) {
        std::uint8_t* p = image.at(x, y);
        // The corners carry a colour under zero alpha, so a filter has something to work on there
        // while the alpha must stay 0.
        p[0] = 40, p[1] = 200, p[2] = 90, p[3] = 0;
    }
    auto set = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        std::uint8_t* p = image.at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(1, 1, 128, 128, 128, 255);
    set(2, 1, 255, 0, 0, 255);
    set(1, 2, 0, 0, 255, 128);
    return image;
}

bool sameAlpha(const RGBAImage& a, const RGBAImage& b) {
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. The loop runs over the size
    // of a, so b must be at least as large.
    for (std::size_t i = 3; i < a.pixels.size(); i += 4)
        if (a.pixels[i] != b.pixels[i])
            return false;
    return true;
}

bool isGrey(const std::uint8_t* p, int tolerance = 1) {
    // Neighbouring channels are compared, so with a tolerance of 1 red and blue may still differ
    // by 2.
    return std::abs(p[0] - p[1]) <= tolerance && std::abs(p[1] - p[2]) <= tolerance;
}

} // namespace

TEST(IconFilters, GreyStaysGreyAndAlphaIsKeptUnderEveryHueTurn) {
    for (double degrees : {-180.0, -90.0, 30.0, 90.0, 179.0}) {
        RGBAImage image = sample();
        IconFilters::hueAdjust(image, degrees);
        EXPECT_TRUE(isGrey(image.at(1, 1))) << degrees;
        // Equal channels have no hue to turn, so the grey must also keep its level, give or take
        // one rounding step.
        EXPECT_NEAR(image.at(1, 1)[0], 128, 1) << degrees;
        EXPECT_TRUE(sameAlpha(image, sample())) << degrees;
    }
    // A third of a turn takes pure red to green.
    RGBAImage image = sample();
    IconFilters::hueAdjust(image, 120);
    const std::uint8_t* red = image.at(2, 1);
    // The bounds ask for a clearly green pixel, not for exactly 0, 255, 0.
    EXPECT_GT(red[1], 200);
    EXPECT_LT(red[0], 40);
    EXPECT_LT(red[2], 40);
}

TEST(IconFilters, SaturationZeroGivesGreyAndKeepsTransparentCornersTransparent) {
    AppIconCustomization mono;
    mono.saturation = 0;
    const RGBAImage result = IconFilters::apply(sample(), mono);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(isGrey(result.at(x, y))) << x << "," << y;
    for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {0, 3}, {3, 3}})
        EXPECT_EQ(result.at(x, y)[3], 0);
    // The half-transparent pixel shows that partial alpha is kept as well, not just 0 and 255.
    EXPECT_EQ(result.at(1, 2)[3], 128);
    EXPECT_TRUE(sameAlpha(result, sample()));
}

TEST(IconFilters, BrightnessAndTintActOnTheColourOnly) {
    RGBAImage brighter = sample();
    IconFilters::colorControls(brighter, 1, 0.2);
    // A brightness of 0.2 adds 0.2 × 255 = 51, so 128 becomes about 179.
    EXPECT_NEAR(brighter.at(1, 1)[0], 128 + 51, 1);
    EXPECT_TRUE(sameAlpha(brighter, sample()));

    RGBAImage tinted = sample();
    IconFilters::colorMonochrome(tinted, Color(1, 0, 0), 1);
    // Pixel 2,2 still has the orange fill. The tint has no green or blue, so at full amount both
    // channels must drop to exactly 0.
    EXPECT_EQ(tinted.at(2, 2)[1], 0); // orange becomes a shade of red
    EXPECT_EQ(tinted.at(2, 2)[2], 0);
    EXPECT_GT(tinted.at(2, 2)[0], 0);
    RGBAImage untouched = sample();
    IconFilters::colorMonochrome(untouched, Color(1, 0, 0), 0);
    // Amount 0 must give back the same image, with no rounding drift in any channel.
    EXPECT_EQ(untouched, sample());
}

TEST(IconFilters, ATintThatIsNotSixDigitsSkipsOnlyTheTint) {
    struct Case {
        std::string tint;
        bool tints;
    } cases[] = {{"#12345", false}, {"#1234567", false}, {"purple", false}, {"#5E5CE6", true}, {"5e5ce6", true}};
    AppIconCustomization hueOnly;
    hueOnly.hue = 90;
    // The reference has the hue turn but no tint. A rejected tint must give exactly this image,
    // which proves that the hue was still applied.
    const RGBAImage expected = IconFilters::apply(sample(), hueOnly);
    for (const auto& c : cases) {
        AppIconCustomization customization = hueOnly;
        customization.tint = c.tint;
        // Five digits, seven digits and a word of six letters are rejected, while six hex digits
        // count with or without the leading #. Both sides are booleans: the images must be equal
        // exactly when the row says the tint is ignored.
        EXPECT_EQ(IconFilters::apply(sample(), customization) == expected, !c.tints) << c.tint;
    }
}

TEST(IconFilters, OnlyColourFieldsCountAsColourChanges) {
    AppIconCustomization pictureOnly;
    pictureOnly.picture = "A.png";
    pictureOnly.shapesPicture = false;
    pictureOnly.tintAmount = 0.2; // without a tint the amount changes nothing
    EXPECT_FALSE(IconFilters::changesColors(pictureOnly));
    AppIconCustomization hue;
    // One degree is enough to count as a change.
    hue.hue = 1;
    EXPECT_TRUE(IconFilters::changesColors(hue));
}

} // namespace harbex
