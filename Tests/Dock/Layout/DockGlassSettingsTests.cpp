/*
 * Checks how stored settings become the glass style of each dock material. style() reads the
 * defaults, the system values and the profile afresh on each call, so a test changes one of them
 * and asks again. Values out of range are clamped, and missing or unknown ones fall back to the
 * system's.
 */
#include "Dock/Layout/DockGlassSettings.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <memory>

namespace harbex {
namespace {

class DockGlassSettingsTests : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex");
    // The tint of 0.4 and the light grey window background are the fallbacks that the tests expect
    // to see.
    DockGlassSettings::System system{0.4, false, Color(0.9, 0.9, 0.9)};
    DockProfile profile;

    DockGlassStyle style(DockMaterial material) {
        return DockGlassSettings::style(*defaults, material, system, profile);
    }
};

TEST_F(DockGlassSettingsTests, TheTintIsTheCustomOneClampedOrTheSystems) {
    // Only "custom" uses the stored tint, held between 0 and 1. An empty or unknown mode follows
    // the system, so the stored 0.9 is ignored in favour of 0.4.
    struct Case {
        const char* mode;
        double tint;
        double expected;
        bool follows;
    } cases[] = {
        {"custom", 1.7, 1, false},  {"custom", -0.2, 0, false}, {"custom", 0.33, 0.33, false},
        {"system", 0.9, 0.4, true}, {"", 0.9, 0.4, true},       {"other", 0.9, 0.4, true},
    };
    for (const auto& c : cases) {
        defaults->set("glassMode", std::string(c.mode));
        defaults->set("glassTint", c.tint);
        const DockGlassStyle glass = style(DockMaterial::liquid);
        EXPECT_DOUBLE_EQ(glass.tint, c.expected) << c.mode << " " << c.tint;
        EXPECT_EQ(glass.followsSystemTint, c.follows) << c.mode;
        EXPECT_FALSE(glass.color);
        EXPECT_DOUBLE_EQ(glass.opacity, 1);
    }
    // The fixture's own system value changes here, and the next style() call passes it on.
    system.tint = 0.7;
    defaults->set("glassMode", std::string("system"));
    EXPECT_DOUBLE_EQ(style(DockMaterial::liquid).tint, 0.7) << "a new system tint is taken up";
}

TEST_F(DockGlassSettingsTests, FrostAndSolidTakeTheirColourOpacityAndSpecular) {
    defaults->set("frostTint", std::string("custom"));
    defaults->set("frostCustomColor", std::string("#336699"));
    defaults->set("frostOpacity", 0.1);
    defaults->set("frostSpecular", true);
    defaults->set("frostSpecularAmount", 0.5);
    const DockGlassStyle frost = style(DockMaterial::frosted);
    EXPECT_TRUE(frost.frosted);
    EXPECT_FALSE(frost.solid);
    ASSERT_TRUE(frost.color);
    // Each pair of hex digits is a share of 255: 33 is 51 ÷ 255 = 0.2, 66 is 0.4 and 99 is 0.6.
    // Comparing hex strings avoids rounding differences.
    EXPECT_EQ(frost.color->hexString(), Color(0.2, 0.4, 0.6).hexString());
    EXPECT_DOUBLE_EQ(frost.opacity, 0.2) << "never below 0.2";
    EXPECT_DOUBLE_EQ(frost.specular, 0.5);

    // Only the tint mode is cleared. The custom colour is still stored and must not be used.
    defaults->set("frostTint", std::string(""));
    EXPECT_FALSE(style(DockMaterial::frosted).color) << "frost without a tint has no colour";

    defaults->set("solidColor", std::string(""));
    defaults->set("solidOpacity", 1.4);
    defaults->set("solidSpecular", true);
    defaults->set("solidSpecularAmount", 0.01);
    const DockGlassStyle solid = style(DockMaterial::solid);
    EXPECT_TRUE(solid.solid);
    ASSERT_TRUE(solid.color);
    EXPECT_EQ(solid.color->hexString(), system.windowBackground.hexString())
        << "no colour named: the window background";
    EXPECT_DOUBLE_EQ(solid.opacity, 1);
    EXPECT_DOUBLE_EQ(solid.specular, 0.05) << "never below 0.05 while on";
    // The stored amount of 0.01 stays; the switch alone takes the highlight to 0, below the
    // minimum that holds while it is on.
    defaults->set("solidSpecular", false);
    EXPECT_DOUBLE_EQ(style(DockMaterial::solid).specular, 0);
    // The frosted switch is still on from above, so this also shows that liquid does not pick it
    // up.
    EXPECT_DOUBLE_EQ(style(DockMaterial::liquid).specular, 0) << "each material has its own switch";
}

} // namespace
} // namespace harbex
