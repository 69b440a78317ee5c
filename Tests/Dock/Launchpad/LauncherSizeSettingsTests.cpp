/*
 * Tests the size settings as they are stored in the defaults, where changing one slider can also
 * write the other size. The tests tell registered fallback values apart from values the user has
 * set, since a reset drops the user's value and goes back to following the Dock. Each case gets
 * its own in-memory defaults, so nothing carries over.
 */
#include "Dock/Launchpad/LauncherSizeSettings.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

std::shared_ptr<UserDefaults> sized(double icon, double hover) {
    auto d = UserDefaults::inMemory("test.launcherSizes");
    // Registered values are read until something is set over them, so a case starts from these
    // sizes without counting as the user's choice.
    d->registerDefaults({{"launcherIconSize", icon}, {"launcherHoverSize", hover}});
    return d;
}

} // namespace

TEST(LauncherSizeSettings, TheIconSliderKeepsTheHoveredLeadAndTheHoverSliderPullsTheIconDown) {
    struct Case {
        double icon, hover;
        bool iconSlider;
        double value;
        double iconAfter, hoverAfter;
    };
    const Case cases[] = {
        {76, 110, true, 140.4, 140, 152}, // the lead of 34 runs into the top
        {76, 110, true, 80.5, 81, 115},   // halves round away from zero
        {100, 90, true, 60, 60, 60},      // no negative lead
        {80, 120, false, 70, 70, 70},     // below the icon: the icon follows
        {80, 120, false, 130, 80, 130},
    };
    // New defaults for each case, because the setters write to them and the next case needs its
    // own starting sizes.
    for (const auto& c : cases) {
        auto d = sized(c.icon, c.hover);
        if (c.iconSlider)
            LauncherSizeSettings::setIconSize(*d, c.value);
        else
            LauncherSizeSettings::setHoverSize(*d, c.value);
        EXPECT_DOUBLE_EQ(d->doubleValue("launcherIconSize"), c.iconAfter) << c.value;
        EXPECT_DOUBLE_EQ(d->doubleValue("launcherHoverSize"), c.hoverAfter) << c.value;
    }
}

TEST(LauncherSizeSettings, ResettingForgetsTheUsersSizeAndFollowsTheDockAgain) {
    auto d = UserDefaults::inMemory("test.launcherSizes");
    d->set("iconSize", 64.0);
    // This stores the hovered size along with the icon size, which is why the hovered size is
    // still custom after the icon reset.
    LauncherSizeSettings::setIconSize(*d, 120);
    EXPECT_TRUE(LauncherSizeSettings::isCustom(*d, "launcherIconSize"));
    LauncherSizeSettings::resetIconSize(*d);
    EXPECT_FALSE(LauncherSizeSettings::isCustom(*d, "launcherIconSize"));
    // Back to the Dock's iconSize of 64 set above, not to the 120 from the slider.
    EXPECT_DOUBLE_EQ(d->doubleValue("launcherIconSize"), 64);
    EXPECT_TRUE(LauncherSizeSettings::isCustom(*d, "launcherHoverSize")) << "only the one size is reset";
    LauncherSizeSettings::resetHoverSize(*d);
    EXPECT_DOUBLE_EQ(d->doubleValue("launcherHoverSize"), 110);
}

TEST(LauncherSizeSettings, TheMarksCaptionCountsTheMarkedApps) {
    // Zero gets a sentence of its own instead of a figure.
    EXPECT_EQ(LauncherSizeSettings::marksCaption(0), "No apps are marked.");
    EXPECT_EQ(LauncherSizeSettings::marksCaption(3), "3 marked as new or updated.");
}
