/*
 * Checks the path from the dock's whole state to its final window frame.
 * DockPlacementLayout::input turns settings, a drag in progress and full screen into a plain
 * input; place turns that input into a frame, a key, a centre along the edge and icon metrics. The
 * fitted and drawnAt variants add a magnified scale that depends on the icon size shown. The bar's
 * length comes through the lengthOf callback, so most tests replace the real contents with a
 * simple multiple of the icon size.
 */
#include "Dock/Views/Panel/DockPlacementLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace harbex {
namespace {

// Where the dock lies for a few settings, on a 1440 × 900 screen with a 25-point menu bar.
TEST(DockPlacementLayoutTests, PlacementFollowsTheSourceTheOffsetsAndAutoHide) {
    struct Case {
        const char* name;
        DockPositioning::Source source;
        DockPlacement edge;
        bool autoHide;
        Size offset;
        Rect frame;
        std::optional<double> alongCenter;
        const char* key;
        std::optional<Point> beside = std::nullopt; // the macOS Dock's measured spot
    };
    // For 64-point icons g is 4.48, b is 64 + 2 × 10.24 = 84.48, and the minimums of 3 and 6 do
    // not come into play. The centred bar thus starts at (875 - 84.48) / 2 = 395.26, and its
    // window g lower, at 390.78.
    const double s = 64, g = std::max(0.07 * s, 3.0), b = s + 2 * std::max(0.16 * s, 6.0);
    DockMetrics metrics;
    metrics.iconSize = s;
    const double depthBottom = metrics.windowDepth(DockPlacement::bottom);
    const double depthLeft = metrics.windowDepth(DockPlacement::left);
    // The window spans the full screen along its edge, however short the bar is; alongCenter says
    // where the bar sits in it. It stays empty for an edge dock with no offset. An offset of 120
    // along the bottom gives 720 + 120 = 840, and the 40 across lifts the window unless auto-hide
    // applies, since a hiding dock has to stay on its edge. Beside the macOS Dock on the left, the
    // centre is counted down from the menu bar: 875 - 450 = 425.
    const Case cases[] = {
        {"bottom",
         DockPositioning::Source::bottom,
         DockPlacement::bottom,
         false,
         {},
         Rect(0, 0, 1440, depthBottom),
         std::nullopt,
         "bottom.bottom"},
        {"centred",
         DockPositioning::Source::center,
         DockPlacement::bottom,
         false,
         {},
         Rect(0, (875 - b) / 2 - g, 1440, depthBottom),
         720,
         "center.bottom"},
        {"offset along and across",
         DockPositioning::Source::bottom,
         DockPlacement::bottom,
         false,
         {120, 40},
         Rect(0, 40, 1440, depthBottom),
         840,
         "bottom.bottom"},
        {"auto-hide keeps only the offset along",
         DockPositioning::Source::bottom,
         DockPlacement::bottom,
         true,
         {120, 40},
         Rect(0, 0, 1440, depthBottom),
         840,
         "bottom.bottom"},
        {"left under the menu bar",
         DockPositioning::Source::left,
         DockPlacement::left,
         false,
         {},
         Rect(0, 0, depthLeft, 900),
         std::nullopt,
         "left.left"},
        // Beside a macOS Dock of 64-point tiles (88.96 thick) with the 45-point gap.
        {"beside the macOS Dock at the bottom",
         DockPositioning::Source::beside,
         DockPlacement::bottom,
         false,
         {},
         Rect(0, 133.96 - g, 1440, depthBottom),
         700,
         "beside.bottom",
         Point{700, 133.96}},
        {"beside the macOS Dock on the left",
         DockPositioning::Source::beside,
         DockPlacement::left,
         false,
         {},
         Rect(133.96 - g, 0, depthLeft, 900),
         875 - 450,
         "beside.left",
         Point{133.96, 450}},
    };
    for (const Case& c : cases) {
        DockPlacementLayoutInput in;
        // The second value is the height left under the menu bar, 900 - 25, measured from the
        // bottom.
        in.screen = {Rect(0, 0, 1440, 900), 875};
        in.source = c.source;
        in.edge = c.edge;
        in.autoHideApplies = c.autoHide;
        in.offset = c.offset;
        in.besideAnchor = c.beside;
        // The centred case leaves this unset, so its place follows from the source alone.
        in.floats = c.source == DockPositioning::Source::beside;
        // At 64 points the bar is 640 long and fits, so no shrinking disturbs the expected depths,
        // which are worked out for 64.
        in.lengthOf = [](const DockMetrics& m) { return 10 * m.iconSize; };
        const DockPlacementLayout placed = DockPlacementLayout::place(in);
        EXPECT_EQ(placed.key, std::string(c.key)) << c.name;
        EXPECT_NEAR(placed.frame.frame.minX(), c.frame.minX(), 0.01) << c.name;
        EXPECT_NEAR(placed.frame.frame.minY(), c.frame.minY(), 0.01) << c.name;
        EXPECT_NEAR(placed.frame.frame.height(), c.frame.height(), 0.01) << c.name;
        EXPECT_NEAR(placed.frame.frame.width(), c.frame.width(), 0.01) << c.name;
        EXPECT_EQ(placed.frame.alongCenter.has_value(), c.alongCenter.has_value()) << c.name;
        // A failed EXPECT does not stop the test, so both values are checked again before they are
        // read.
        if (placed.frame.alongCenter && c.alongCenter) {
            EXPECT_NEAR(*placed.frame.alongCenter, *c.alongCenter, 0.01) << c.name;
        }
    }
}

TEST(DockPlacementLayoutTests, TheIconsShrinkToFitTheScreenAndTheHoverEffectSetsTheScales) {
    struct Case {
        double length; // bar length per point of icon size
        double iconSize;
        bool magnify;
        double highlightPercent;
        double shown, maxScale, highlightScale;
    };
    // The highlight is held between 0 and 50 percent: 80 gives 1.5, not 1.8, and -5 gives 1. The
    // bar may take 1416 of the 1440 points. At 30 per point it would need 1920, so the icons
    // become 1416 × 64 / 1920 = 47.2, rounded down to 47. At 300 per point the same sum gives 4,
    // which is raised to 16 even though the bar then overruns the screen. Without magnify the
    // maximum scale is 1, whatever magnifiedScale says.
    const Case cases[] = {
        {10, 64, false, 80, 64, 1, 1.5},
        {10, 64, false, -5, 64, 1, 1},
        {30, 64, false, 0, std::floor(1416.0 * 64 / 1920), 1, 1},
        {300, 64, true, 0, 16, 1.75, 1}, // never below 16
    };
    for (const Case& c : cases) {
        DockPlacementLayoutInput in;
        in.screen = {Rect(0, 0, 1440, 900), 875};
        in.iconSize = c.iconSize;
        in.magnify = c.magnify;
        in.magnifiedScale = 1.75;
        in.highlightPercent = c.highlightPercent;
        in.lengthOf = [&](const DockMetrics& m) { return c.length * m.iconSize; };
        const DockPlacementLayout placed = DockPlacementLayout::place(in);
        EXPECT_EQ(placed.metrics.iconSize, c.shown) << c.length;
        EXPECT_EQ(placed.metrics.maxScale, c.maxScale) << c.length;
        EXPECT_EQ(placed.metrics.highlightScale, c.highlightScale) << c.length;
    }
}

// The input for the dock's whole state: the stored settings, the bar being
// dragged in their place, full screen and the contents' length.
TEST(DockPlacementLayoutTests, TheInputFollowsTheSettingsTheDraggedBarAndFullScreen) {
    struct Case {
        const char* name;
        std::function<void(DockPlacementLayoutState&)> change;
        DockPositioning::Source source;
        DockPlacement edge;
        double iconSize;
        bool autoHideApplies;
        Size offset;
        std::optional<Point> freeAnchor;
    };
    // Each row changes one fresh copy of the stored state: left edge, 48-point icons, offset (0,
    // -30). A stored size of 0 falls back to 64.
    const Case cases[] = {
        {"as stored",
         [](DockPlacementLayoutState&) {},
         DockPositioning::Source::left,
         DockPlacement::left,
         48,
         false,
         {0, -30},
         std::nullopt},
        {"no size stored",
         [](DockPlacementLayoutState& s) { s.settings.iconSize = 0; },
         DockPositioning::Source::left,
         DockPlacement::left,
         64,
         false,
         {0, -30},
         std::nullopt},
        {"auto-hide",
         [](DockPlacementLayoutState& s) { s.settings.autoHide = true; },
         DockPositioning::Source::left,
         DockPlacement::left,
         48,
         true,
         {0, -30},
         std::nullopt},
        {"full screen tucks an edge dock away",
         [](DockPlacementLayoutState& s) { s.fullScreen = true; },
         DockPositioning::Source::left,
         DockPlacement::left,
         48,
         true,
         {0, -30},
         std::nullopt},
        {"a floating dock never hides",
         [](DockPlacementLayoutState& s) {
             // Both reasons to hide are set at once, so the result shows that floating overrides
             // the two of them.
             s.fullScreen = true;
             s.settings.autoHide = true;
             s.settings.floats = true;
         },
         DockPositioning::Source::left,
         DockPlacement::left,
         48,
         false,
         {0, -30},
         std::nullopt},
        {"the dragged bar stands in for the settings",
         [](DockPlacementLayoutState& s) {
             // The bar's position becomes fractions of the whole screen, 360 / 1440 = 0.25 and 450
             // / 900 = 0.5, with the menu bar not taken off. The stored offset is dropped, as it
             // would shift the bar away from the pointer's position.
             s.drag = DockBarMove::Drag{DockPlacement::top, Point{360, 450}};
         },
         DockPositioning::Source::free,
         DockPlacement::top,
         48,
         false,
         {},
         Point{0.25, 0.5}},
    };
    for (const Case& c : cases) {
        DockPlacementLayoutState state;
        state.screen = {Rect(0, 0, 1440, 900), 875};
        state.settings.source = DockPositioning::Source::left;
        state.settings.edge = DockPlacement::left;
        state.settings.iconSize = 48;
        state.settings.offset = Size{0, -30};
        auto contents = std::make_shared<DockBarContents>();
        contents->pinnedOrder = {"/Applications/Notes.app"};
        state.contents = contents;
        c.change(state);
        const DockPlacementLayoutInput in = DockPlacementLayout::input(state);
        EXPECT_EQ(in.source, c.source) << c.name;
        EXPECT_EQ(in.edge, c.edge) << c.name;
        EXPECT_EQ(in.iconSize, c.iconSize) << c.name;
        EXPECT_EQ(in.autoHideApplies, c.autoHideApplies) << c.name;
        EXPECT_EQ(in.offset, c.offset) << c.name;
        EXPECT_EQ(in.freeAnchor, c.freeAnchor) << c.name;
        // Calling an empty std::function throws, so the test stops here if none was set.
        ASSERT_TRUE(in.lengthOf) << c.name;
        // The Trash at least: the bar is never of no length.
        EXPECT_GT(in.lengthOf(DockMetrics{}), 0) << c.name;
    }
}

// A magnified tile reaches the scale of the size the bar ends up with, and of
// the size drawn while a new one glides in.
TEST(DockPlacementLayoutTests, TheMagnifiedScaleIsTheFittedOrDrawnSizes) {
    DockPlacementLayoutInput in;
    in.screen = {Rect(0, 0, 1440, 900), 875};
    in.iconSize = 64;
    in.lengthOf = [](const DockMetrics& m) { return 30 * m.iconSize; };
    // A magnified tile is to measure 128 points whatever its resting size, so the scale grows as
    // the icons shrink.
    const auto scale = [](double size) { return 128 / size; };

    // Magnify is still off, so the scale function has no effect and the maximum stays 1.
    const DockPlacementLayout highlighted = DockPlacementLayout::fitted(in, scale);
    EXPECT_EQ(highlighted.metrics.maxScale, 1);

    in.magnify = true;
    const DockPlacementLayout fitted = DockPlacementLayout::fitted(in, scale);
    // If the bar did fit, the check below would give 128 / 64 = 2 for the requested and the fitted
    // size alike and could not tell them apart. Here the size is 47 and the scale about 2.72.
    ASSERT_LT(fitted.metrics.iconSize, 64) << "the bar does not fit at 64";
    EXPECT_DOUBLE_EQ(fitted.metrics.maxScale, 128 / fitted.metrics.iconSize);

    // The size given is used as it is, not the fitted 47: 128 / 32 = 4.
    const DockPlacementLayout drawn = DockPlacementLayout::drawnAt(in, 32, scale);
    EXPECT_EQ(drawn.metrics.iconSize, 32);
    EXPECT_DOUBLE_EQ(drawn.metrics.maxScale, 4);
}

} // namespace
} // namespace harbex
