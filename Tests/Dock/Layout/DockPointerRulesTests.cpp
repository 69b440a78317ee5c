/*
 * Checks how DockPointerRules sorts a pointer position into a region that decides whether the dock
 * stays, shows or hides. The tests build an Input holding the panel frame, the bar's extent, popup
 * areas and the hovered and revealed states, then ask for the region. The screen point is first
 * expressed as a position along the bar and a depth from the edge, so the same limits can serve
 * several edges. A hidden dock answers with regions of its own.
 */
#include "Dock/Layout/DockPointerRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace dockpointerrulestests {

using DockPointerRules::Region;

// With a scale of 2 the 64-point icons grow to 128, the figure behind the hovered depth in the
// tests below.
DockMetrics magnifying64() {
    DockMetrics metrics;
    metrics.iconSize = 64;
    metrics.maxScale = 2;
    return metrics;
}

// A bottom dock on a 1440 × 900 screen with its bar between 500 and 940.
DockPointerRules::Input bottomDock(Point pointer) {
    DockPointerRules::Input input;
    input.metrics = magnifying64();
    input.placement = DockPlacement::bottom;
    // The height comes from the metrics, so cases placed relative to the panel's top follow a
    // change in windowDepth. Fields not set here keep their defaults, and the tests count on a
    // revealed dock that is not hovered.
    input.panelFrame = Rect(0, 0, 1440, input.metrics.windowDepth(DockPlacement::bottom));
    input.barStart = 500;
    input.barEnd = 940;
    input.pointer = pointer;
    return input;
}

constexpr double g = 4.48, p = 10.24, b = 84.48;

TEST(DockPointerRules, LengthsAtSixtyFour) {
    // Not hovered, the zone ends with the bar at 88.96. Hovered, it reaches past the grown icons:
    // 4.48 + 10.24 + 128 + 2 = 144.72. The deeper zone keeps a pointer on a magnified icon from
    // leaving.
    EXPECT_DOUBLE_EQ(DockPointerRules::hoverDepth(magnifying64(), false), g + b);
    EXPECT_DOUBLE_EQ(DockPointerRules::hoverDepth(magnifying64(), true), g + p + 64 * 2 + 2);
}

TEST(DockPointerRules, RegionOfARevealedBottomDock) {
    const double top = bottomDock({}).panelFrame.maxY();
    // The panel has to reach beyond the hovered zone of 144.72, or the hovered case above the
    // panel could still fall inside the zone.
    ASSERT_GT(top, g + p + 64 * 2 + 2);
    // Away needs some distance above the panel and a pointer that was not hovering: 2 above is not
    // enough, and a hovering pointer 10 above still gets outsideZone. On the edge side, depth -1
    // counts as in and -1.5 does not.
    struct Case {
        std::string name;
        Point pointer;
        bool hovering;
        Region expected;
    } cases[] = {
        {"10 above the panel: quick exit", {720, top + 10}, false, Region::away},
        {"2 above the panel: full run, outside the zone", {720, top + 2}, false, Region::outsideZone},
        {"entering at g+b-1", {720, g + b - 1}, false, Region::inZone},
        {"just above the bar, not hovered", {720, g + b + 1}, false, Region::outsideZone},
        {"hovered, up to the grown icons", {720, g + p + 128 + 2 - 0.5}, true, Region::inZone},
        {"hovered, past the grown icons", {720, g + p + 128 + 2 + 0.5}, true, Region::outsideZone},
        {"hovered, far away still runs in full", {720, top + 10}, true, Region::outsideZone},
        {"pushed against the edge", {720, -1}, false, Region::inZone},
        {"below the edge", {720, -1.5}, false, Region::outsideZone},
        {"beside the bar at depth 0", {499, 0}, false, Region::outsideZone},
        {"beside the bar after its end", {941, 20}, true, Region::outsideZone},
    };
    for (const auto& c : cases) {
        auto input = bottomDock(c.pointer);
        input.isHovering = c.hovering;
        EXPECT_EQ(DockPointerRules::region(input), c.expected) << c.name;
    }
}

TEST(DockPointerRules, APopupOverTheBarTakesThePointer) {
    // The inset leaves 648 to 752 across and 48 to 352 up. Without the popup, (700, 60) would be
    // in the zone, as it lies over the bar at a depth below 88.96. The second point, at x 600, is
    // outside the inset area.
    const std::vector<Rect> popups{Rect(600, 0, 200, 400).insetBy(48, 48)};
    auto input = bottomDock({700, 60});
    input.popupAreas = popups;
    EXPECT_EQ(DockPointerRules::region(input), Region::outsideZone);
    input.pointer = {600, 60}; // in the popup panel's margin: still the dock's
    EXPECT_EQ(DockPointerRules::region(input), Region::inZone);
}

TEST(DockPointerRules, RevealTriggerOfAHiddenDock) {
    // The trigger strip runs from -1 to 1.5 in depth, and the bar's end at 940 is included. At the
    // top it stretches to -40, so a pointer in the menu bar still reveals the dock.
    struct Case {
        std::string name;
        DockPlacement placement;
        double along, depth;
        bool triggers;
    } cases[] = {
        {"bottom, on the edge", DockPlacement::bottom, 720, 0, true},
        {"bottom, -1", DockPlacement::bottom, 720, -1, true},
        {"bottom, -1.5", DockPlacement::bottom, 720, -1.5, false},
        {"bottom, 1.5", DockPlacement::bottom, 720, 1.5, true},
        {"bottom, 1.6", DockPlacement::bottom, 720, 1.6, false},
        {"bottom, beside the bar", DockPlacement::bottom, 499, 0, false},
        {"bottom, at the bar's end", DockPlacement::bottom, 940, 0, true},
        {"top, in the menu bar", DockPlacement::top, 720, -40, true},
        {"top, above the menu bar", DockPlacement::top, 720, -41, false},
        {"top, 1.5", DockPlacement::top, 720, 1.5, true},
        {"left, -2", DockPlacement::left, 720, -2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockPointerRules::isRevealTrigger(c.placement, {c.along, c.depth}, 500, 940), c.triggers) << c.name;

    auto hidden = bottomDock({720, 0.5});
    hidden.isRevealed = false;
    EXPECT_EQ(DockPointerRules::region(hidden), Region::revealTrigger);
    // At this depth a revealed dock would answer inZone. A hidden one looks only at the edge
    // strip.
    hidden.pointer = {720, 40}; // over the hidden bar's place, not on the edge
    EXPECT_EQ(DockPointerRules::region(hidden), Region::hiddenAway);
    hidden.pointer = {400, 0};
    EXPECT_EQ(DockPointerRules::region(hidden), Region::hiddenAway);
}

TEST(DockPointerRules, VerticalDockLeavesTheMenuBarStripOut) {
    // A right dock whose panel reaches the top of the screen over a 25-point menu bar.
    DockPointerRules::Input input;
    input.metrics = magnifying64();
    input.placement = DockPlacement::right;
    input.panelFrame = Rect(1300, 0, 140, 900);
    input.topInset = 25;
    input.barStart = 200;
    input.barEnd = 600;
    input.pointer = {1440 - 10, 875 - 300};
    // Along counts down from below the menu bar: 900 - 25 - 575 = 300. Without the inset it would
    // be 325, and everything would sit 25 points off the icons. Depth is the distance from the
    // right edge, 1440 - 1430 = 10.
    const auto at = DockPointerRules::coordinates(input);
    EXPECT_DOUBLE_EQ(at.along, 300);
    EXPECT_DOUBLE_EQ(at.depth, 10);
    EXPECT_EQ(DockPointerRules::region(input), Region::inZone);
}

} // namespace dockpointerrulestests
} // namespace harbex
