/*
 * Checks how colours are read from hex text, written back, faded and mixed. Reading is compared
 * with exact equality against colours built from the same 8-bit values, while mixing gets a
 * tolerance because its result is computed through another colour space.
 */
#include "Foundation/Color.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;

TEST(Color, ReadsHexInEveryAcceptedShape) {
    // Space around the text is ignored, though not inside it. Three digits are doubled one by one,
    // so F0A means FF00AA, and a last pair of eight is the alpha: 80 is 128/255.
    const struct {
        const char* text;
        Color color;
    } cases[] = {
        {"#5E5CE6", Color::rgb255(0x5E, 0x5C, 0xE6)},
        {"5e5ce6", Color::rgb255(0x5E, 0x5C, 0xE6)},
        {"  #007AFF\n", Color::blue},
        {"#5E5CE680", Color::rgb255(0x5E, 0x5C, 0xE6, 128 / 255.0)},
        {"#FFFFFF00", Color(1, 1, 1, 0)},
        {"#F0A", Color::rgb255(0xFF, 0x00, 0xAA)},
        {"000", Color::black},
    };
    for (const auto& c : cases) {
        const auto color = Color::fromHex(c.text);
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(*color, c.color) << c.text;
    }
    for (const char* bad :
         {"", "#", "#12", "#1234", "#12345", "#1234567", "#123456789", "#GG0000", "##123456", "0x123456", "#12 456"}) {
        EXPECT_FALSE(Color::fromHex(bad)) << bad;
    }
}

TEST(Color, WritesUpperCaseHexWithAlphaOnlyWhenTranslucent) {
    EXPECT_EQ(Color::rgb255(0x5E, 0x5C, 0xE6).hexString(), "#5E5CE6");
    // 0.5 * 255 is 127.5, which rounds up to 128, hex 80.
    EXPECT_EQ(Color::indigo.opacity(0.5).hexString(), "#5856D680");
    EXPECT_EQ(Color::clear.hexString(), "#00000000");
    // 0.9999 * 255 is 254.97, which rounds to 255, so no alpha is written.
    EXPECT_EQ(Color(2, -1, 0.5, 0.9999).hexString(), "#FF0080") << "clamped, and alpha rounds to opaque";
    for (const char* text : {"#5E5CE6", "#FF2D5533", "#A2845E"})
        EXPECT_EQ(Color::fromHex(text)->hexString(), text);
}

TEST(Color, OpacityMultipliesAlpha) {
    const Color half = Color::red.opacity(0.5);
    EXPECT_DOUBLE_EQ(half.alpha, 0.5);
    EXPECT_DOUBLE_EQ(half.opacity(0.5).alpha, 0.25);
    EXPECT_EQ(half.opacity(2).redComponent, Color::red.redComponent);
    EXPECT_NE(half, Color::red);
}

TEST(Color, MixesInAPerceptualSpace) {
    auto near = [](const Color& a, const Color& b) {
        return std::abs(a.redComponent - b.redComponent) < 1e-6 &&
               std::abs(a.greenComponent - b.greenComponent) < 1e-6 &&
               std::abs(a.blueComponent - b.blueComponent) < 1e-6 && std::abs(a.alpha - b.alpha) < 1e-6;
    };
    EXPECT_TRUE(near(Color::blue.mixed(Color::white, 0), Color::blue));
    EXPECT_TRUE(near(Color::blue.mixed(Color::white, 1), Color::white));
    // Halfway from black to white is the perceptual middle grey, darker than the sRGB middle.
    const Color grey = Color::black.mixed(Color::white, 0.5);
    // The figure fits a lightness that is the cube root of linear light: 0.5 cubed is 0.125, and
    // the sRGB curve gives 1.055 * 0.125^(1/2.4) - 0.055 = 0.3885.
    EXPECT_NEAR(grey.redComponent, 0.3885, 1e-3);
    EXPECT_NEAR(grey.redComponent, grey.blueComponent, 1e-6);
    const Color light = Color::blue.mixed(Color::white, 0.22);
    EXPECT_GT(light.redComponent, Color::blue.redComponent);
    EXPECT_GT(light.greenComponent, Color::blue.greenComponent);
    EXPECT_GE(light.blueComponent, 0.99) << "blue stays saturated in its own channel";
    // Alpha is mixed in a straight line: a quarter of the way from 0 to 1.
    EXPECT_DOUBLE_EQ(Color::clear.mixed(Color::white, 0.25).alpha, 0.25);
}
