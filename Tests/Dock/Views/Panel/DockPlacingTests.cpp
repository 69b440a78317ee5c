/*
 * Checks how DockPlacing::place turns a source, an edge, offsets and a bar length into the dock's
 * window frame and icon metrics. The first test fixes the icon size and varies the position; the
 * second fixes the screen and varies the bar length and hover effect. Bar lengths come from a
 * callback in proportion to the icon size, which makes the shrinking easy to work out by hand.
 */
#include "Dock/Views/Panel/DockPlacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace harbex {
namespace {

// Where the dock lies for a few settings, on a 1440 × 900 screen with a 25-point menu bar.
TEST(DockPlacingTests, PlacementFollowsTheSourceTheOffsetsAndAutoHide) {
    struct Case {
        const char* name;
        DockPositioning::Source source;
        DockPlacement edge;
        bool autoHide;
        Size offset;
        Rect frame;
        std::optional<double> alongCenter;
        const char* key;
    };
    // These are the margin beside the bar and the bar's thickness, 4.48 and 84.48 for 64-point
    // icons. The centred row halves the 875 points under the menu bar around that thickness, then
    // moves down by the margin, to 390.78.
    const double s = 64, g = std::max(0.07 * s, 3.0), b = s + 2 * std::max(0.16 * s, 6.0);
    DockMetrics metrics;
    metrics.iconSize = s;
    const double depthBottom = metrics.windowDepth(DockPlacement::bottom);
    const double depthLeft = metrics.windowDepth(DockPlacement::left);
    // The offset's first part moves the bar's centre from 720 to 840 while the window stays 1440
    // wide. The second part moves the window itself, and auto-hide discards it.
    const Case cases[] = {
        {"bottom", DockPositioning::Source::bottom, DockPlacement::bottom, false, {}, Rect(0, 0, 1440, depthBottom),
         std::nullopt, "bottom.bottom"},
        {"centred", DockPositioning::Source::center, DockPlacement::bottom, false, {}, Rect(0, (875 - b) / 2 - g, 1440, depthBottom),
         720, "center.bottom"},
        {"offset along and across", DockPositioning::Source::bottom, DockPlacement::bottom, false, {120, 40},
         Rect(0, 40, 1440, depthBottom), 840, "bottom.bottom"},
        {"auto-hide keeps only the offset along", DockPositioning::Source::bottom, DockPlacement::bottom, true,
         {120, 40}, Rect(0, 0, 1440, depthBottom), 840, "bottom.bottom"},
        {"left under the menu bar", DockPositioning::Source::left, DockPlacement::left, false, {}, Rect(0, 0, depthLeft, 900),
         std::nullopt, "left.left"},
    };
    for (const Case& c : cases) {
        DockPlacingInput in;
        in.screen = {Rect(0, 0, 1440, 900), 875};
        in.source = c.source;
        in.edge = c.edge;
        in.autoHideApplies = c.autoHide;
        in.offset = c.offset;
        // A length of 640 fits on the screen, so the icons keep the 64 points that the expected
        // depths assume.
        in.lengthOf = [](const DockMetrics& m) { return 10 * m.iconSize; };
        const DockPlacing placed = DockPlacing::place(in);
        EXPECT_EQ(placed.key, std::string(c.key)) << c.name;
        EXPECT_NEAR(placed.frame.frame.minY(), c.frame.minY(), 0.01) << c.name;
        EXPECT_NEAR(placed.frame.frame.height(), c.frame.height(), 0.01) << c.name;
        EXPECT_NEAR(placed.frame.frame.width(), c.frame.width(), 0.01) << c.name;
        // An absent centre is a result in itself, so its presence is compared before its value.
        EXPECT_EQ(placed.frame.alongCenter.has_value(), c.alongCenter.has_value()) << c.name;
        if (placed.frame.alongCenter && c.alongCenter) {
            EXPECT_NEAR(*placed.frame.alongCenter, *c.alongCenter, 0.01) << c.name;
        }
    }
}

TEST(DockPlacingTests, TheIconsShrinkToFitTheScreenAndTheHoverEffectSetsTheScales) {
    struct Case {
        double length; // bar length per point of icon size
        double iconSize;
        bool magnify;
        double highlightPercent;
        double shown, maxScale, highlightScale;
    };
    // With 1416 points to fill, a 1920-point bar brings 64-point icons down to 47. The last row
    // would come out at 4 points and stops at 16. Highlight percentages are clamped at both ends,
    // so 80 counts as 50 and -5 as 0.
    const Case cases[] = {
        {10, 64, false, 80, 64, 1, 1.5},
        {10, 64, false, -5, 64, 1, 1},
        {30, 64, false, 0, std::floor(1416.0 * 64 / 1920), 1, 1},
        {300, 64, true, 0, 16, 1.75, 1}, // never below 16
    };
    for (const Case& c : cases) {
        DockPlacingInput in;
        in.screen = {Rect(0, 0, 1440, 900), 875};
        in.iconSize = c.iconSize;
        in.magnify = c.magnify;
        in.magnifiedScale = 1.75;
        in.highlightPercent = c.highlightPercent;
        // The callback must measure the metrics it is handed, not the requested size, or the bar's
        // length would not follow the icons as they shrink.
        in.lengthOf = [&](const DockMetrics& m) { return c.length * m.iconSize; };
        const DockPlacing placed = DockPlacing::place(in);
        EXPECT_EQ(placed.metrics.iconSize, c.shown) << c.length;
        EXPECT_EQ(placed.metrics.maxScale, c.maxScale) << c.length;
        EXPECT_EQ(placed.metrics.highlightScale, c.highlightScale) << c.length;
    }
}

} // namespace
} // namespace harbex
