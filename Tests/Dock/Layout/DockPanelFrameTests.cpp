/*
 * Checks where DockPanelFrame puts the dock's panel on a screen, using rectangles whose y grows
 * upwards. The tests pass an edge, the screen, a panel depth and an icon size of 64 to place,
 * first without an anchor and then with one, and compare the frame and the position along the
 * edge. The base points and storage-style keys for an edge are checked through separate static
 * functions that depend on nothing from place.
 */
#include "Dock/Layout/DockPanelFrame.h"

#include <gtest/gtest.h>
#include <string>

namespace harbex {
namespace {

// 1440 × 900 with a 25-point menu bar.
const DockPanelFrame::Screen screen{Rect(0, 0, 1440, 900), 875};
constexpr double depth = 150;
// The sum g + b is 88.96. The clamped cases below use it as the room that has to stay on the
// screen.
constexpr double g = 4.48, b = 84.48;

// The tolerance absorbs rounding in sums such as 875 - 84.48 - 4.48; the name tells which table
// row failed.
void expectRect(const Rect& actual, const Rect& expected, const std::string& name) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9) << name;
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << name;
}

TEST(DockPanelFrame, DefaultFramesByEdge) {
    // A top panel ends below the menu bar, 875 - 150 = 725. Side panels have a frame of the full
    // 900, but their window size is 875 and the remaining 25 is reported as topInset.
    struct Case {
        DockPlacement edge;
        Rect frame;
        Size windowSize;
        double topInset;
    } cases[] = {
        {DockPlacement::bottom, {0, 0, 1440, 150}, {1440, 150}, 0},
        {DockPlacement::top, {0, 725, 1440, 150}, {1440, 150}, 0},
        {DockPlacement::left, {0, 0, 150, 900}, {150, 875}, 25},
        {DockPlacement::right, {1290, 0, 150, 900}, {150, 875}, 25},
    };
    for (const auto& c : cases) {
        const auto placed = DockPanelFrame::place(c.edge, screen, depth, 64, std::nullopt);
        const std::string name(rawValue(c.edge));
        expectRect(placed.frame, c.frame, name);
        EXPECT_EQ(placed.windowSize.width, c.windowSize.width) << name;
        EXPECT_EQ(placed.windowSize.height, c.windowSize.height) << name;
        EXPECT_EQ(placed.topInset, c.topInset) << name;
        EXPECT_EQ(placed.alongCenter, std::nullopt) << name;
    }
    EXPECT_EQ(DockPanelFrame::axisLength(DockPlacement::bottom, screen), 1440);
    EXPECT_EQ(DockPanelFrame::axisLength(DockPlacement::left, screen), 875);
}

TEST(DockPanelFrame, AnAnchorMovesThePanelAcrossTheEdgeOnly) {
    // The anchor moves the frame only across its edge: for the bottom, 104.48 - 4.48 = 100. Too
    // far up, it stops at 875 - 88.96 = 786.04. The other coordinate becomes alongCenter, which
    // for side docks counts down from the menu bar: 875 - 500 = 375.
    struct Case {
        std::string name;
        DockPlacement edge;
        Point anchor;
        Rect frame;
        double alongCenter;
    } cases[] = {
        {"bottom, raised", DockPlacement::bottom, {300, 104.48}, {0, 100, 1440, 150}, 300},
        {"bottom, clamped under the menu bar", DockPlacement::bottom, {300, 2000}, {0, 875 - b - g, 1440, 150}, 300},
        {"bottom, clamped at the screen edge", DockPlacement::bottom, {1000, -50}, {0, 0, 1440, 150}, 1000},
        {"left, past the screen", DockPlacement::left, {-100, 500}, {0, 0, 150, 900}, 375},
        {"left, far right", DockPlacement::left, {5000, 500}, {1440 - b - g, 0, 150, 900}, 375},
        {"right, at its edge", DockPlacement::right, {1440 - g, 437.5}, {1290, 0, 150, 900}, 437.5},
        {"top, clamped at the screen bottom", DockPlacement::top, {720, 0}, {0, b + g - 150, 1440, 150}, 720},
    };
    for (const auto& c : cases) {
        const auto placed = DockPanelFrame::place(c.edge, screen, depth, 64, c.anchor);
        expectRect(placed.frame, c.frame, c.name);
        // Has to stop the test when empty, since the next line dereferences the optional.
        ASSERT_TRUE(placed.alongCenter) << c.name;
        EXPECT_NEAR(*placed.alongCenter, c.alongCenter, 1e-9) << c.name;
    }
}

TEST(DockPanelFrame, EdgeBasesAndKeys) {
    // A base lies g in from its edge and halfway along the usable length. Side docks use 875 / 2 =
    // 437.5 and the top starts from 875, so the menu bar is left out in both.
    struct Case {
        DockPlacement edge;
        Point base;
    } cases[] = {
        {DockPlacement::left, {g, 437.5}},
        {DockPlacement::right, {1440 - g, 437.5}},
        {DockPlacement::bottom, {720, g}},
        {DockPlacement::top, {720, 875 - g}},
    };
    for (const auto& c : cases) {
        const Point base = DockPanelFrame::edgeBase(c.edge, screen, g);
        EXPECT_NEAR(base.x, c.base.x, 1e-9) << rawValue(c.edge);
        EXPECT_NEAR(base.y, c.base.y, 1e-9) << rawValue(c.edge);
    }
    EXPECT_EQ(DockPanelFrame::key("bottom", DockPlacement::bottom), "bottom.bottom");
    EXPECT_EQ(DockPanelFrame::key("center", DockPlacement::bottom), "center.bottom");
    EXPECT_EQ(DockPanelFrame::key("free", DockPlacement::left), "free.left");
}

} // namespace
} // namespace harbex
