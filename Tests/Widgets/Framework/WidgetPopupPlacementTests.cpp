#include "Widgets/Framework/WidgetPopupPlacement.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

const Rect screen{0, 0, 1440, 875};

TEST(WidgetPopupPlacementTests, TheContentHeightLimitIsTheRoomLessSixtyButAtLeast360) {
    struct Case {
        DockPlacement edge;
        Rect anchor;
        double expected;
    };
    const std::vector<Case> cases{
        {DockPlacement::bottom, {600, 10, 114, 52}, (875 - 8) - (62 + 10) - 60.0},
        {DockPlacement::bottom, {600, 400, 114, 52}, 360}, // 403 pt of room: still 360
        {DockPlacement::top, {600, 800, 114, 52}, (800 - 10) - 8 - 60.0},
        {DockPlacement::left, {10, 400, 52, 114}, 875 - 16 - 60.0},
        {DockPlacement::right, {1370, 400, 52, 114}, 875 - 16 - 60.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(WidgetPopupPlacement::maxContentHeight(screen, c.anchor, c.edge, 10), c.expected);
}

TEST(WidgetPopupPlacementTests, FramesStartBeyondTheAnchorAndSlideAlongTheEdgeToStayOnScreen) {
    struct Case {
        DockPlacement edge;
        Rect anchor;
        Size size;
        Rect expected;
    };
    const std::vector<Case> cases{
        // Bottom, centred on the tile, the panel from the tile's top (the card 10 pt above it).
        {DockPlacement::bottom, {600, 10, 114, 52}, {644, 516}, {335, 62, 644, 516}},
        // Near the left corner: slides right until the margin hangs 40 pt outside.
        {DockPlacement::bottom, {0, 10, 52, 52}, {644, 516}, {-40, 62, 644, 516}},
        // Taller than the room above: its top stays 40 pt over the visible frame, over the anchor.
        {DockPlacement::bottom, {600, 400, 114, 52}, {644, 516}, {335, 915 - 516, 644, 516}},
        // Left: beside the tile, centred vertically, clamped at the bottom.
        {DockPlacement::left, {10, 20, 52, 114}, {644, 516}, {62, -40, 644, 516}},
        // Right: mirrored.
        {DockPlacement::right, {1378, 400, 52, 114}, {644, 516}, {1378 - 644, 457 - 258, 644, 516}},
        // Top: below the tile, clamped so the bottom keeps to the grown frame.
        {DockPlacement::top, {600, 813, 114, 52}, {644, 516}, {335, 813 - 516, 644, 516}},
        {DockPlacement::top, {600, 400, 114, 52}, {644, 516}, {335, -40, 644, 516}},
        // Wider than the clamp rectangle: the right-hand bound wins.
        {DockPlacement::bottom, {600, 10, 114, 52}, {1600, 300}, {1480 - 1600, 62, 1600, 300}},
    };
    for (const auto& c : cases) {
        const Rect f = WidgetPopupPlacement::panelFrame(c.anchor, c.edge, 10, c.size, screen);
        EXPECT_DOUBLE_EQ(f.minX(), c.expected.minX()) << static_cast<int>(c.edge) << " " << c.anchor.minX();
        EXPECT_DOUBLE_EQ(f.minY(), c.expected.minY()) << static_cast<int>(c.edge) << " " << c.anchor.minY();
    }
}

TEST(WidgetPopupPlacementTests, ABottomPopupCoversItsAnchorOnlyWhenTallerThanTheRoom) {
    const Rect anchor{600, 300, 114, 52};
    const double room = (875 + 40) - anchor.maxY();
    const Rect fits = WidgetPopupPlacement::panelFrame(anchor, DockPlacement::bottom, 10, {644, room}, screen);
    EXPECT_DOUBLE_EQ(fits.minY(), anchor.maxY());
    const Rect taller = WidgetPopupPlacement::panelFrame(anchor, DockPlacement::bottom, 10, {644, room + 30}, screen);
    EXPECT_DOUBLE_EQ(taller.minY(), anchor.maxY() - 30);
}

// The panel's transparent margins never lie over the anchor (a dock's tiles
// keep the pointer and show whole); the card still starts the gap beyond it.
TEST(WidgetPopupPlacementTests, ThePanelStopsAtTheAnchorAndItsCardStartsTheGapBeyond) {
    struct Case {
        DockPlacement edge;
        Rect anchor;
        double gap;
    };
    const std::vector<Case> cases{
        {DockPlacement::bottom, {600, 10, 114, 52}, 10},
        {DockPlacement::left, {10, 400, 52, 114}, 10},
        {DockPlacement::right, {1378, 400, 52, 114}, 10},
        {DockPlacement::top, {600, 813, 114, 52}, 5},
    };
    const Size card{548, 300};
    for (const auto& c : cases) {
        const EdgeInsets m = WidgetPopupPlacement::viewMargins(c.edge, c.gap);
        const Size size{card.width + m.leading + m.trailing, card.height + m.top + m.bottom};
        const Rect f = WidgetPopupPlacement::panelFrame(c.anchor, c.edge, c.gap, size, screen);
        const Rect overlap = f.intersection(c.anchor);
        EXPECT_TRUE(overlap.width() <= 0 || overlap.height() <= 0) << static_cast<int>(c.edge);
        // The view's margins run downwards, the frame's y upwards.
        const Rect placed{f.minX() + m.leading, f.minY() + m.bottom, card.width, card.height};
        switch (c.edge) {
        case DockPlacement::bottom: EXPECT_DOUBLE_EQ(placed.minY(), c.anchor.maxY() + c.gap); break;
        case DockPlacement::top: EXPECT_DOUBLE_EQ(placed.maxY(), c.anchor.minY() - c.gap); break;
        case DockPlacement::left: EXPECT_DOUBLE_EQ(placed.minX(), c.anchor.maxX() + c.gap); break;
        case DockPlacement::right: EXPECT_DOUBLE_EQ(placed.maxX(), c.anchor.minX() - c.gap); break;
        }
    }
}

TEST(WidgetPopupPlacementTests, ResizesOfHalfAPointOrLessOrToNothingDoNotMove) {
    const Size now{644, 516};
    EXPECT_FALSE(WidgetPopupPlacement::resizeMoves(now, {644.5, 516.5}));
    EXPECT_TRUE(WidgetPopupPlacement::resizeMoves(now, {644, 516.6}));
    EXPECT_TRUE(WidgetPopupPlacement::resizeMoves(now, {643.4, 516}));
    EXPECT_FALSE(WidgetPopupPlacement::resizeMoves(now, {0, 700}));
}

TEST(WidgetPopupPlacementTests, BelongsCoversTheWindowsThatArePartOfThePopup) {
    struct Case {
        std::optional<PopupWindowFacts> window;
        bool belongs;
    };
    const std::vector<Case> cases{
        {std::nullopt, true},
        {PopupWindowFacts{.isPanel = true}, true},
        {PopupWindowFacts{.parentIsPanel = true}, true},
        {PopupWindowFacts{.sheetParentIsPanel = true}, true},
        {PopupWindowFacts{.isColorPanel = true}, true},
        {PopupWindowFacts{.isModalPanel = true}, true},
        {PopupWindowFacts{.hasController = true, .isModalPanel = true}, false},
        {PopupWindowFacts{.className = "QMenu"}, true},
        {PopupWindowFacts{.className = "NSToolTipPanel"}, true},
        {PopupWindowFacts{.className = "TooltipWindow"}, true},
        {PopupWindowFacts{.className = "_NSPopoverWindow"}, true},
        {PopupWindowFacts{.className = "SharingServicePicker"}, true},
        {PopupWindowFacts{.className = "NSAlertPanel"}, true},
        {PopupWindowFacts{.className = "RemoteViewWindow"}, true},
        {PopupWindowFacts{.className = "DockPanel"}, false},
        {PopupWindowFacts{.className = "tooltip"}, false}, // case matters
    };
    for (const auto& c : cases)
        EXPECT_EQ(belongsToPopup(c.window), c.belongs) << (c.window ? c.window->className : "nil");
}

} // namespace
} // namespace harbex
