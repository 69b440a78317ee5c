/*
 * Pins down the geometry of the window overview and the preview card with worked numbers; no
 * window, screen or clock is involved. The grid tests give aspect ratios and a container size and
 * expect one frame per ratio, in the same order. The clearArea tests take the dock's band out of a
 * visible frame, and the previewCardOrigin tests place a card against a dock tile.
 */
#include "Dock/Window/OverviewLayout.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// The tolerance of 0.05 lets the expected values be written to one decimal, such as 94.7.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.minX(), x, 0.05);
    EXPECT_NEAR(r.minY(), y, 0.05);
    EXPECT_NEAR(r.width(), w, 0.05);
    EXPECT_NEAR(r.height(), h, 0.05);
}

// The numbers fit margins of 48 at the sides, 104 above and 48 below, with gaps of 66. Two rows
// are (748 - 66) / 2 = 341 high, and 341 × 1.6 = 545.6 wide. Three columns would give only 404 ×
// 252.5. The odd last window is centred: (1440 - 545.6) / 2 = 447.2.
TEST(OverviewLayoutTests, ThreeWindowsInTwoColumns) {
    auto frames = OverviewLayout::gridFrames({1.6, 1.6, 1.6}, {1440, 900});
    ASSERT_EQ(frames.size(), 3u);
    expectRect(frames[0], 94.7, 104, 545.6, 341);
    expectRect(frames[1], 799.7, 104, 545.6, 341);
    expectRect(frames[2], 447.2, 511, 545.6, 341);
}

TEST(OverviewLayoutTests, DocumentedGrids) {
    auto one = OverviewLayout::gridFrames({1.5}, {1440, 900});
    ASSERT_EQ(one.size(), 1u);
    expectRect(one[0], 159, 104, 1122, 748);
    auto five = OverviewLayout::gridFrames({1.6, 1.6, 1.6, 1.6, 1.6}, {1440, 900});
    ASSERT_EQ(five.size(), 5u);
    // Three columns: (1440 - 96 - 2 × 66) / 3 = 404. The second row holds two frames, 2 × 404 + 66
    // = 874 wide, so it starts at (1440 - 874) / 2 = 283.
    EXPECT_NEAR(five[0].width(), 404, 0.05);
    EXPECT_NEAR(five[0].height(), 252.5, 0.05);
    EXPECT_NEAR(five[3].minX(), 283, 0.05);
    auto mixed = OverviewLayout::gridFrames({0.5, 2.0}, {1440, 900});
    ASSERT_EQ(mixed.size(), 2u);
    // Side by side, the 2.0 window could be only 639 / 2 = 319.5 high; stacked, both reach 341.
    EXPECT_NEAR(mixed[0].height(), 341, 0.05); // one column
    EXPECT_LT(mixed[0].maxY(), mixed[1].minY());
}

TEST(OverviewLayoutTests, ScaleAspectAndEmptyContainers) {
    auto full = OverviewLayout::arrange({1.6}, {1000, 800}, 10, 10, 1);
    auto half = OverviewLayout::arrange({1.6}, {1000, 800}, 10, 10, 0.5);
    EXPECT_NEAR(half[0].width(), full[0].width() / 2, 1e-9);
    // A scale above 1 is held at 1, so frames never outgrow their cells.
    EXPECT_EQ(OverviewLayout::arrange({1.6}, {1000, 800}, 10, 10, 2)[0], full[0]);
    // Very narrow ratios are raised to a common minimum, hence the equal results.
    EXPECT_EQ(OverviewLayout::arrange({0.01}, {1000, 800}, 10, 10, 1),
              OverviewLayout::arrange({0.05}, {1000, 800}, 10, 10, 1));
    EXPECT_TRUE(OverviewLayout::arrange({}, {1000, 800}, 10, 10, 1).empty());
    EXPECT_TRUE(OverviewLayout::arrange({1.6}, {0, 800}, 10, 10, 1).empty());
    // A ratio of 10 is capped at 3.2. Without a usable size, as with a height of 0, the fallback
    // is 1.5, which avoids a division by zero.
    EXPECT_EQ(OverviewLayout::aspect(Size{1000, 100}, {}), 3.2);
    EXPECT_EQ(OverviewLayout::aspect(std::nullopt, Rect(0, 0, 100, 0)), 1.5);
}

TEST(OverviewLayoutTests, ClearAreaLeavesTheDocksBandOut) {
    const Rect visible(0, 0, 1440, 875);
    EXPECT_EQ(clearArea(visible, Rect(0, 0, 1440, 90), 0), Rect(0, 90, 1440, 785));
    // The extra 180 is added on the dock's side: 90 + 180 = 270, which leaves 875 - 270 = 605.
    EXPECT_EQ(clearArea(visible, Rect(0, 0, 1440, 90), 180), Rect(0, 270, 1440, 605));
    EXPECT_EQ(clearArea(visible, std::nullopt, 0), visible);
    EXPECT_EQ(clearArea(visible, Rect(2000, 0, 1440, 90), 0), visible);             // another screen
    EXPECT_EQ(clearArea(visible, Rect(0, 400, 80, 80), 0), Rect(80, 0, 1360, 875)); // square: vertical, left
    EXPECT_EQ(clearArea(visible, Rect(1360, 0, 80, 875), 0), Rect(0, 0, 1360, 875));
    EXPECT_EQ(clearArea(visible, Rect(0, 785, 1440, 90), 0), Rect(0, 0, 1440, 785));
}

TEST(OverviewLayoutTests, ClearAreaNeverSizesAPanelToNothing) {
    const Rect visible(0, 0, 1440, 875);
    // A band reaching past the top of the screen would leave a negative height.
    EXPECT_EQ(clearArea(visible, Rect(0, 0, 1440, 1000), 0), visible);
    // 700 alone would fit, but 700 + 180 = 880 exceeds 875, so the whole visible frame comes back.
    EXPECT_EQ(clearArea(visible, Rect(0, 0, 1440, 700), 180), visible);
}

TEST(OverviewLayoutTests, PreviewCardStandsOnItsTileAndStaysOnScreen) {
    const Rect anchor(700, 0, 60, 70);
    const Size size{400, 250};
    // Centred on the tile, 730 - 200 = 530, and 34 points below its far edge, 70 - 34 = 36. For a
    // dock on the left the axes swap: 760 - 34 = 726 and 35 - 125 = -90, which stays negative as
    // no visible frame is given.
    EXPECT_EQ(previewCardOrigin(anchor, size, DockPlacement::bottom, std::nullopt), (Point{530, 36}));
    EXPECT_EQ(previewCardOrigin(anchor, size, DockPlacement::left, std::nullopt), (Point{726, -90}));
    // Near a corner: kept 4 points inside the visible frame.
    EXPECT_EQ(previewCardOrigin(Rect(0, 0, 60, 70), size, DockPlacement::bottom, Rect(0, 0, 1440, 875)),
              (Point{4, 36}));
    EXPECT_EQ(previewCardOrigin(Rect(1400, 0, 60, 70), size, DockPlacement::bottom, Rect(0, 0, 1440, 875)),
              (Point{1036, 36}));
    // On the dock's screen, not the first one.
    EXPECT_EQ(previewCardOrigin(Rect(1500, 0, 60, 70), size, DockPlacement::bottom, Rect(1440, 0, 1920, 1080)),
              (Point{1444, 36}));
}

} // namespace
} // namespace harbex
