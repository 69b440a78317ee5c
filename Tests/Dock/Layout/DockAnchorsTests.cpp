#include "Dock/Layout/DockAnchors.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// Icons of 50 points: the bar reaches 3.5 + 50 + 2 × 8 = 69.5 points from the edge.
DockEdge edgeAt(DockPlacement placement, Rect panelFrame) {
    DockEdge edge;
    edge.placement = placement;
    edge.panelFrame = panelFrame;
    edge.topInset = 50;
    edge.metrics.iconSize = 50;
    return edge;
}

TEST(DockAnchors, EachEdgeMeasuresFromItsOwnSide) {
    // A 1000 × 800 screen whose visible frame ends under a 30-point bar at the top.
    const Rect visible(0, 0, 1000, 770);
    struct Case {
        DockPlacement placement;
        Rect panel;
        Rect tile;     // a slot 10 points along the bar, 60 long
        Rect icon;     // its icon square
        Rect launcher; // the visible frame less the bar and 10 points
        Rect strip;
        Rect clear;
    };
    const Case cases[] = {
        {DockPlacement::bottom,
         {100, 0, 800, 150},
         {110, 0, 60, 69.5},
         {110, 11.5, 60, 50},
         {0, 79.5, 1000, 690.5},
         {100, 0, 800, 69.5},
         {0, 69.5, 1000, 700.5}},
        // Along a side the bar runs down from the top of its part of the panel.
        {DockPlacement::left,
         {0, 100, 150, 600},
         {0, 580, 69.5, 60},
         {11.5, 580, 50, 60},
         {79.5, 0, 920.5, 770},
         {0, 100, 69.5, 550},
         {69.5, 0, 930.5, 770}},
        {DockPlacement::right,
         {850, 100, 150, 600},
         {930.5, 580, 69.5, 60},
         {938.5, 580, 50, 60},
         {0, 0, 920.5, 770},
         {930.5, 100, 69.5, 550},
         {0, 0, 930.5, 770}},
        // At the top the notice's room lies below the bar's strip.
        {DockPlacement::top,
         {100, 620, 800, 150},
         {110, 650.5, 60, 69.5},
         {110, 658.5, 60, 50},
         {0, 0, 1000, 640.5},
         {100, 650.5, 800, 69.5},
         {0, 0, 1000, 650.5}},
    };
    for (const Case& c : cases) {
        const DockEdge edge = edgeAt(c.placement, c.panel);
        const Rect tile = DockAnchors::tile(edge, 10, 60);
        EXPECT_EQ(tile, c.tile) << int(c.placement);
        EXPECT_EQ(DockAnchors::icon(edge, tile), c.icon) << int(c.placement);
        EXPECT_EQ(DockAnchors::launcherArea(edge, visible), c.launcher) << int(c.placement);
        EXPECT_EQ(DockAnchors::workStrip(edge), c.strip) << int(c.placement);
        EXPECT_EQ(DockAnchors::keptClear(edge, visible), c.clear) << int(c.placement);
    }
}

TEST(DockAnchors, AreasAlreadyClearOfTheBarStayAsTheyAre) {
    const DockEdge edge = edgeAt(DockPlacement::bottom, {100, 0, 800, 150});
    const Rect high(0, 100, 1000, 670);
    EXPECT_EQ(DockAnchors::launcherArea(edge, high), high);
    EXPECT_EQ(DockAnchors::keptClear(edge, high), high);
}

TEST(DockAnchors, PreviewAnchorFollowsTheIconAsDrawn) {
    DockEdge edge = edgeAt(DockPlacement::bottom, {100, 0, 800, 150});
    DockSlotFrame grown;
    grown.start = 10;
    grown.length = 90;
    // Magnifying: the card stands beyond the grown icon, 3.5 + 8 + 90 from the edge.
    edge.metrics.maxScale = 2;
    EXPECT_EQ(DockAnchors::preview(edge, grown), Rect(110, 0, 90, 101.5));
    // Without magnification the highlight's lift counts.
    edge.metrics.maxScale = 1;
    edge.metrics.highlightScale = 1.5;
    EXPECT_EQ(DockAnchors::preview(edge, grown), Rect(110, 0, 90, 146.5));
    edge.placement = DockPlacement::left;
    edge.panelFrame = Rect(0, 100, 150, 600);
    EXPECT_EQ(DockAnchors::preview(edge, grown), Rect(0, 550, 146.5, 90));
}

TEST(DockAnchors, TilesAreFoundByIdAndUnderThePointer) {
    const DockEdge edge = edgeAt(DockPlacement::bottom, {100, 0, 800, 150});
    std::vector<DockSlot> slots(3);
    slots[0].id = "files";
    slots[1].id = "notes";
    slots[2].id = "trash";
    DockLayout layout;
    // Two tiles side by side and one after a gap.
    layout.frames = {{10, 60}, {70, 60}, {200, 60}};
    EXPECT_EQ(DockAnchors::slotTile(edge, slots, layout, "notes"), Rect(170, 0, 60, 69.5));
    EXPECT_EQ(DockAnchors::slotTile(edge, slots, layout, "mail"), std::nullopt);
    struct Case {
        Point up;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {{110, 0}, 0},  // the first tile's lower corner is its own
        {{170, 30}, 1}, // the shared side belongs to the later tile
        {{169.9, 30}, 0},
        {{250, 30}, std::nullopt}, // the gap
        {{320, 69.4}, 2},
        {{320, 69.5}, std::nullopt}, // above the bar
        {{99, 30}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockAnchors::slotIndexAt(edge, slots, layout, c.up), c.expected) << c.up.x << ", " << c.up.y;
    // A layout short of a slot (made before the slot came) has no tile for it.
    layout.frames.pop_back();
    EXPECT_EQ(DockAnchors::slotIndexAt(edge, slots, layout, {320, 30}), std::nullopt);
    EXPECT_EQ(DockAnchors::slotTile(edge, slots, layout, "trash"), std::nullopt);
}

} // namespace
} // namespace harbex
