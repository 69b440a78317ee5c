#include "Dock/Views/Panel/DockPanelController.h"

#include "UI/View.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// Virtual time from the epoch, so that the deadlines add up exactly.
const Date t0(0.0);

struct Fixture {
    DockInteractionState state;
    DockPanelController controller;
    double depth;

    Fixture()
        : controller(state, [] { return ui::EmptyView(); },
                     [](std::optional<double>, double) {
                         DockLayout layout;
                         layout.barStart = 500;
                         layout.barEnd = 940;
                         return layout;
                     }) {
        DockMetrics metrics;
        metrics.iconSize = 64;
        metrics.maxScale = 2;
        state.metrics = metrics;
        depth = metrics.windowDepth(DockPlacement::bottom);
        controller.panel().setFrame(Rect(0, 0, 1440, depth));
    }
};

TEST(DockPanelController, HoverMagnifiesAndTakesClicksThenAutoHides) {
    Fixture f;
    f.controller.setAutoHideApplies(true, t0);
    EXPECT_TRUE(f.controller.panel().ignoresMouseEvents());

    f.controller.trackPointer({720, 40}, t0);
    EXPECT_TRUE(f.state.isHovering.get());
    EXPECT_EQ(f.state.cursor.get(), 720);
    EXPECT_FALSE(f.controller.panel().ignoresMouseEvents());
    f.controller.tick(t0 + 0.075);
    EXPECT_NEAR(f.state.magnifyAmount.get(), 0.5, 1e-9);

    f.controller.trackPointer({720, f.depth + 10}, t0 + 0.15);
    EXPECT_FALSE(f.state.isHovering.get());
    EXPECT_TRUE(f.controller.panel().ignoresMouseEvents());
    f.controller.tick(t0 + 0.49);
    EXPECT_TRUE(f.state.isRevealed.get());
    f.controller.tick(t0 + 0.5001);
    EXPECT_FALSE(f.state.isRevealed.get());
    EXPECT_FALSE(f.state.labelsAllowed.get());
    EXPECT_EQ(f.state.magnifyAmount.get(), 0);
    EXPECT_EQ(f.state.cursor.get(), std::nullopt);
    EXPECT_FALSE(f.controller.nextTick(t0 + 0.5001));
}

TEST(DockPanelController, RestingOnTheEdgeRevealsAndLabelsFollow) {
    Fixture f;
    f.controller.setAutoHideApplies(true, t0);
    f.controller.trackPointer({720, 300}, t0);
    f.controller.tick(t0 + 0.35);
    ASSERT_FALSE(f.state.isRevealed.get());

    f.controller.trackPointer({720, 0}, t0 + 1);
    f.controller.trackPointer({720, 300}, t0 + 1.05); // left the edge too soon
    f.controller.tick(t0 + 1.2);
    EXPECT_FALSE(f.state.isRevealed.get());

    f.controller.trackPointer({720, 0}, t0 + 2);
    f.controller.tick(t0 + 2.1201);
    EXPECT_TRUE(f.state.isRevealed.get());
    EXPECT_TRUE(f.state.isHovering.get()); // tracked again at once after the reveal
    EXPECT_FALSE(f.state.labelsAllowed.get());
    f.controller.tick(t0 + 2.3802);
    EXPECT_TRUE(f.state.labelsAllowed.get());
}

TEST(DockPanelController, WithoutAutoHideTheDockStays) {
    Fixture f;
    f.controller.trackPointer({720, 300}, t0);
    f.controller.tick(t0 + 1);
    EXPECT_TRUE(f.state.isRevealed.get());
    EXPECT_FALSE(f.controller.nextTick(t0 + 1));
}

} // namespace
} // namespace harbex
