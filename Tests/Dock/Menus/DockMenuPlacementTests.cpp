#include "Dock/Menus/DockMenuPlacement.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

struct SubmenuCase {
    const char* name;
    Rect parent;
    Rect row;
    Size size;
    Point expected;
};

// A 1000 × 800 visible frame; a parent level 200 wide at x 400.
const Rect visible{0, 0, 1000, 800};

} // namespace

class SubmenuPlacementTests : public ::testing::TestWithParam<SubmenuCase> {};

TEST_P(SubmenuPlacementTests, placesTheSubmenuBesideItsRow) {
    const auto& c = GetParam();
    const Point origin = DockMenuPlacement::submenuOrigin(c.parent, c.row, c.size, visible);
    EXPECT_DOUBLE_EQ(origin.x, c.expected.x);
    EXPECT_DOUBLE_EQ(origin.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, SubmenuPlacementTests,
    ::testing::Values(
        // First row level with the parent row: the submenu's top is 5 above it.
        SubmenuCase{"rightOfTheParent", {400, 300, 200, 300}, {405, 350, 190, 26}, {180, 120}, {602, 345}},
        // Exactly touching the right edge still fits.
        SubmenuCase{"touchingTheRightEdge", {400, 300, 200, 300}, {405, 350, 190, 26}, {398, 120}, {602, 345}},
        SubmenuCase{"leftWhenCrossingTheRightEdge", {700, 300, 200, 300}, {705, 350, 190, 26}, {180, 120}, {518, 345}},
        SubmenuCase{"keptAboveTheBottom", {400, 500, 200, 280}, {405, 740, 190, 26}, {180, 200}, {602, 596}},
        SubmenuCase{"keptBelowTheTop", {400, 0, 200, 300}, {405, 2, 190, 26}, {180, 120}, {602, 4}},
        // Taller than the frame: the top edge stays inside, the bottom runs off.
        SubmenuCase{"tallerThanTheScreen", {400, 300, 200, 300}, {405, 350, 190, 26}, {180, 900}, {602, 4}}),
    [](const ::testing::TestParamInfo<SubmenuCase>& info) { return std::string(info.param.name); });

TEST(DockMenuPlacementTests, theRootOpensTowardsTheScreensInterior) {
    EXPECT_EQ(DockMenuPlacement::rootSide(DockPlacement::bottom), DockMenuPlacement::Side::above);
    EXPECT_EQ(DockMenuPlacement::rootSide(DockPlacement::top), DockMenuPlacement::Side::below);
    EXPECT_EQ(DockMenuPlacement::rootSide(DockPlacement::left), DockMenuPlacement::Side::trailing);
    EXPECT_EQ(DockMenuPlacement::rootSide(DockPlacement::right), DockMenuPlacement::Side::leading);
}
