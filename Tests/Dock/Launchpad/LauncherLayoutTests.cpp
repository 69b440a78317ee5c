/*
 * Pins down the arithmetic that sizes the launcher card: how a wanted grid is fitted into an area,
 * and how icon size, hovered size and gap follow from the Dock icon size or from the sliders. The
 * calls are static and take their input as arguments, so the tests share no state and can run in
 * any order. The expected values are worked numbers, so a changed margin, floor or rounding rule
 * shows up here as a changed figure.
 */
#include "Dock/Launchpad/LauncherLayout.h"
#include "Dock/Launchpad/LauncherSizes.h"
#include "Dock/Launchpad/LauncherSpacing.h"

#include <gtest/gtest.h>

using namespace harbex;

TEST(LauncherLayout, TenByFourWithSidebarAndPinnedRowFitsAsDrawn) {
    const auto fit = LauncherLayout::fit({10, 4, 76, 110, 7}, {1400, 800}, true, true);
    // Ten cells of 90, nine gaps of 7 and 10 points of room at both ends make 983. The other 270
    // is the 48 left over in the 7 by 3 case plus 222 that goes with the sidebar.
    EXPECT_DOUBLE_EQ(fit.size.width, 1253);
    EXPECT_DOUBLE_EQ(fit.size.height, 736);
    EXPECT_DOUBLE_EQ(fit.cell.width, 90);
    EXPECT_DOUBLE_EQ(fit.cell.height, 118);
    EXPECT_EQ(fit.rows, 4);
    // Room is how far a hovered icon sticks out: (110 - 90) / 2 = 10 past the cell sideways, and
    // (110 - 76) / 2 = 17 past the icon vertically.
    EXPECT_DOUBLE_EQ(fit.room.width, 10);
    EXPECT_DOUBLE_EQ(fit.room.height, 17);
}

TEST(LauncherLayout, ASmallAreaDropsToTwoRowsThenScalesIconsButNotTheSidebar) {
    const auto fit = LauncherLayout::fit({10, 4, 76, 110, 7}, {1000, 600}, true, true);
    EXPECT_EQ(fit.rows, 2);
    // The width still needs 1053 points after scaling, so the limit wins.
    EXPECT_DOUBLE_EQ(fit.size.width, 1000);
    EXPECT_NEAR(fit.size.height, 401.09, 0.01);
    // The scaled icon of 49.36 plus 14 would give 63.36, but the cell stays at 72, which is why
    // the width stops shrinking.
    EXPECT_DOUBLE_EQ(fit.cell.width, 72);
    // Only the icon part is scaled; the 42 below it is the same as in 76 + 42 = 118.
    EXPECT_NEAR(fit.cell.height, 49.36 + 42, 0.01);
    EXPECT_DOUBLE_EQ(fit.room.width, 0);
    EXPECT_DOUBLE_EQ(fit.room.height, 12);
}

TEST(LauncherLayout, SevenByThreeWithoutSidebarOrPinnedRow) {
    const auto fit = LauncherLayout::fit({7, 3, 80, 92, 6}, {1400, 800}, false, false);
    EXPECT_DOUBLE_EQ(fit.size.width, 742);
    EXPECT_DOUBLE_EQ(fit.size.height, 488);
    EXPECT_DOUBLE_EQ(fit.cell.width, 94);
    EXPECT_DOUBLE_EQ(fit.cell.height, 122);
    EXPECT_EQ(fit.rows, 3);
    EXPECT_DOUBLE_EQ(fit.room.width, 0);
    EXPECT_DOUBLE_EQ(fit.room.height, 6);
}

TEST(LauncherLayout, SmallCardsAreRaisedToTheFloorUnlessTheLimitIsSmaller) {
    const auto small = LauncherLayout::fit({3, 2, 40, 40, 2}, {1400, 800}, false, false);
    EXPECT_DOUBLE_EQ(small.size.width, 640);
    EXPECT_DOUBLE_EQ(small.size.height, 380);
    const auto tiny = LauncherLayout::fit({3, 2, 40, 40, 2}, {500, 300}, false, false);
    EXPECT_DOUBLE_EQ(tiny.size.width, 500);
    EXPECT_DOUBLE_EQ(tiny.size.height, 300);
    // A hover below the icon counts as the icon: no room.
    const auto below = LauncherLayout::fit({7, 3, 80, 50, 6}, {1400, 800}, false, false);
    EXPECT_DOUBLE_EQ(below.room.height, 0);
}

TEST(LauncherLayout, FittedHoverIsAtLeastATenthLarger) {
    EXPECT_DOUBLE_EQ(LauncherLayout::fittedHover(80, 80), 88);
    // A hovered size below the icon is lifted as well: 80 plus a tenth is 88.
    EXPECT_DOUBLE_EQ(LauncherLayout::fittedHover(80, 60), 88);
    EXPECT_DOUBLE_EQ(LauncherLayout::fittedHover(80, 120), 120);
}

TEST(LauncherCategories, SymbolsMatchTitlesExactly) {
    EXPECT_EQ(LauncherCategories::symbol("Developer Tools"), "hammer");
    EXPECT_EQ(LauncherCategories::symbol("Reference"), "newspaper");
    EXPECT_EQ(LauncherCategories::symbol("Other"), "ellipsis.circle");
    EXPECT_EQ(LauncherCategories::symbol("developer tools"), "folder");
    EXPECT_EQ(LauncherCategories::symbol(""), "folder");
}

TEST(LauncherSizes, DefaultsFollowTheDockIconSize) {
    struct Case {
        double dock, icon, hover;
    };
    // The icon is the rounded Dock size held between 40 and 152. The hovered size is 110 or the
    // icon, whichever is larger, so 128 gives 128 for both.
    for (const Case& c : {Case{30, 40, 110}, Case{40.4, 40, 110}, Case{76, 76, 110}, Case{128, 128, 128},
                          Case{152.4, 152, 152}, Case{200, 152, 152}, Case{0, 40, 110}}) {
        SCOPED_TRACE(c.dock);
        EXPECT_DOUBLE_EQ(LauncherSizes::iconSize(c.dock), c.icon);
        EXPECT_DOUBLE_EQ(LauncherSizes::hoverSize(c.dock), c.hover);
    }
}

TEST(LauncherSpacing, DynamicSpacingFollowsTheSizesWithAFloorOfTwo) {
    struct Case {
        double icon, hover, gap;
    };
    for (const Case& c : {Case{76, 110, 7}, Case{40, 110, 8}, Case{152, 152, 9}, Case{20, 20, 2}}) {
        SCOPED_TRACE(c.icon);
        // With dynamic spacing on, the stored 30 has no effect; switched off, the stored value
        // comes back as it is.
        EXPECT_DOUBLE_EQ(LauncherSpacing::value(30, true, c.icon, c.hover), c.gap);
    }
    EXPECT_DOUBLE_EQ(LauncherSpacing::value(13, false, 76, 110), 13);
}

TEST(LauncherSizeSliders, TheHoveredSizeKeepsItsLeadUpToTheTop) {
    using S = LauncherSizeSliders::Sizes;
    EXPECT_EQ(LauncherSizeSliders::settingIcon(90, {76, 110}), (S{90, 124}));
    // The lead is 110 - 76 = 34, and 140 + 34 = 174 is cut to the top of 152.
    EXPECT_EQ(LauncherSizeSliders::settingIcon(140, {76, 110}), (S{140, 152}));
    EXPECT_EQ(LauncherSizeSliders::settingHover(60, {76, 110}), (S{60, 60}));
    EXPECT_EQ(LauncherSizeSliders::settingHover(120.4, {76, 110}), (S{76, 120}));
}
