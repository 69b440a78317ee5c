/*
 * Checks the pure geometry behind gestures on the dock's bar: which separator takes a resize,
 * where the bar counts as empty, how drags and scrolls change the icon size, and where a dragged
 * bar is held and snaps. Positions on the bar are given as a distance along it and a depth from
 * the screen edge, so one set of numbers serves all four placements. Screen points have y growing
 * upwards.
 */
#include "Dock/Layout/DockBarGestures.h"
#include "Dock/Layout/DockSlot.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace {

// The margins grow with the icon size, so the expected depths in the tests hold for 64 points
// only.
DockMetrics at64() {
    DockMetrics metrics;
    metrics.iconSize = 64;
    return metrics;
}

// A 1-point separator would be too thin to grab, so it is reached from 6 points either side of its
// middle: 170.5 ± 6 takes in 164.5 and 176.5, but not 177. The 40-point one answers over its own
// length, both ends included. In depth the bar itself is the limit, from 4.48 to 88.96.
TEST(DockBarGestures, ResizeHandleOfNarrowAndWideSeparators) {
    const DizeDoem app{.id = "/Applications/App.app", .name = "App"};
    const std::vector<DockSlot> slots{
        {app.id, DockSlotContent::app(app), 64, true},
        {"separator:thin", DockSlotContent::separator(), 1, false},
        {"separator:wide", DockSlotContent::separator(), 40, false},
    };
    DockLayout layout;
    layout.frames = {{100, 64, 1}, {170, 1, 1}, {300, 40, 1}};
    struct Case {
        double along, depth;
        std::optional<std::string> handle;
    } cases[] = {
        {170.5, 40, "separator:thin"}, {176.5, 40, "separator:thin"},   {164.5, 40, "separator:thin"},
        {177, 40, std::nullopt},       {130, 40, std::nullopt},         {300, 40, "separator:wide"},
        {340, 40, "separator:wide"},   {341, 40, std::nullopt},         {170.5, 4.5, "separator:thin"},
        {170.5, 4, std::nullopt},      {170.5, 88.9, "separator:thin"}, {170.5, 89, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockBarGestures::resizeHandle({c.along, c.depth}, slots, layout, at64()), c.handle)
            << c.along << "," << c.depth;
}

TEST(DockBarGestures, EmptyBarSpaceIsTheBarOffTheIcons) {
    // s = 64: g = 4.48, p = 10.24, the icon band 14.72…78.72, the bar 4.48…88.96.
    const DizeDoem app{.id = "/Applications/App.app", .name = "App"};
    const std::vector<DockSlot> slots{
        {app.id, DockSlotContent::app(app), 64, true},
        {"separator:thin", DockSlotContent::separator(), 1, false},
        {"/Applications/Other.app", DockSlotContent::app(app), 64, true},
    };
    DockLayout layout;
    layout.frames = {{100, 64, 1}, {170, 1, 1}, {177, 64, 1}};
    layout.barStart = 90;
    layout.barEnd = 251;
    struct Case {
        double along, depth;
        bool empty;
    } cases[] = {
        {130, 40, false},  // over an icon
        {130, 10, true},   // the margin between the edge gap and the icon
        {130, 84, true},   // the margin beyond the icon
        {170.5, 40, true}, // a separator
        {168, 40, true},   // the gap between slots
        {95, 40, true},    // the bar's own end
        {89, 40, false},   // beside the bar
        {130, 4, false},   // in the edge gap
        {130, 89, false},  // beyond the bar
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockBarGestures::isOverEmptyBarSpace({c.along, c.depth}, slots, layout, at64()), c.empty)
            << c.along << "," << c.depth;
    // Without slots the layout's start and end alone decide, here 90 to 110.
    EXPECT_TRUE(DockBarGestures::isOverEmptyBarSpace({100, 40}, {}, DockLayout{{}, 90, 110}, at64()))
        << "no slots: all of the bar is empty";
}

// The size changes by three quarters of the way moved from the edge: 20 points out give 64 + 15 =
// 79, and 20 back give 49. Each placement has its own outward direction, so moving right enlarges
// a bar on the left and shrinks one on the right.
TEST(DockBarGestures, ResizingByDragAndScroll) {
    const Point press{700, 40};
    struct Drag {
        DockPlacement placement;
        Point pointer;
        double size;
    } drags[] = {
        {DockPlacement::bottom, {700, 60}, 79}, {DockPlacement::bottom, {700, 20}, 49},
        {DockPlacement::left, {720, 40}, 79},   {DockPlacement::right, {720, 40}, 49},
        {DockPlacement::top, {700, 20}, 79},
    };
    for (const auto& d : drags)
        EXPECT_DOUBLE_EQ(
            DockBarGestures::resizedByDrag(64, DockBarGestures::movedAwayFromEdge(d.placement, press, d.pointer)),
            d.size)
            << rawValue(d.placement);

    // The last argument marks precise deltas, which count 0.3 points each, so 10 give 3. Wheel
    // notches count 2 each. The larger delta by size is used: -4 against 3 gives 64 - 8 = 56.
    EXPECT_DOUBLE_EQ(*DockBarGestures::resizedByScroll(64, 0, 10, true), 67);
    EXPECT_DOUBLE_EQ(*DockBarGestures::resizedByScroll(64, 0, 1, false), 66);
    EXPECT_DOUBLE_EQ(*DockBarGestures::resizedByScroll(64, -4, 3, false), 56);
    EXPECT_DOUBLE_EQ(*DockBarGestures::resizedByScroll(64, 3, -3, false), 58); // a tie goes to the vertical delta
    EXPECT_EQ(DockBarGestures::resizedByScroll(64, 0, 0, true), std::nullopt);
}

// The pointer was 20 along the bar and 10 deep when it took hold. Along a side the bar runs
// downwards, so its start lies 20 above the pointer; at the bottom or top it lies 20 to the left.
TEST(DockBarGestures, DragAnchorHoldsTheGrabbedPoint) {
    const Point m{500, 300};
    struct Case {
        DockPlacement placement;
        Point anchor;
    } cases[] = {
        {DockPlacement::left, {490, 320}},
        {DockPlacement::bottom, {480, 290}},
        {DockPlacement::right, {510, 320}},
        {DockPlacement::top, {480, 310}},
    };
    for (const auto& c : cases) {
        const Point anchor = DockBarGestures::dragAnchor(c.placement, m, 20, 10);
        EXPECT_EQ(anchor.x, c.anchor.x) << rawValue(c.placement);
        EXPECT_EQ(anchor.y, c.anchor.y) << rawValue(c.placement);
    }
}

// The grid steps are 1440 / 12 = 120 and 900 / 12 = 75. Across the bar the edge gap is one more
// target, and the nearest wins: 30 is 25.52 from the gap but 30 from the grid's 0. Halfway between
// two grid lines goes up, so 660 becomes 720, and -61 becomes -120, as anchors off the screen are
// not pulled back.
TEST(DockBarGestures, SnapsToTwelfthsAndToTheEdgeGap) {
    const Rect screen(0, 0, 1440, 900);
    const double g = at64().edgeGap();
    struct Case {
        DockPlacement placement;
        Point anchor, expected;
    } cases[] = {
        {DockPlacement::bottom, {725, 30}, {720, g}},
        {DockPlacement::bottom, {659, 410}, {600, 375}},
        {DockPlacement::bottom, {660, 890}, {720, 900 - g}},
        {DockPlacement::bottom, {100, g / 2}, {120, 0}}, // a tie: the grid comes first
        {DockPlacement::left, {50, 460}, {g, 450}},
        {DockPlacement::right, {1400, 40}, {1440 - g, 75}},
        {DockPlacement::top, {-61, 800}, {-120, 825}},
    };
    for (const auto& c : cases) {
        const Point point = DockBarGestures::snapped(c.anchor, c.placement, screen, at64());
        EXPECT_DOUBLE_EQ(point.x, c.expected.x) << rawValue(c.placement) << " " << c.anchor.x;
        EXPECT_DOUBLE_EQ(point.y, c.expected.y) << rawValue(c.placement) << " " << c.anchor.y;
    }
}

} // namespace
} // namespace harbex
