/*
 * Drives the panel controller through pointer positions and ticks at chosen times, then reads the
 * outcome from the shared interaction state. The fixture is also the controller's Link, answering
 * its questions about slots, layout and covering with fixed values. No real clock runs: a delay
 * ends when a test calls tick with a time past the deadline, so calls must go in time order.
 */
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/View.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace harbex {
namespace {

// Virtual time from the epoch, so that the deadlines add up exactly.
const Date t0(0.0);

DockSlot app(const std::string& name) {
    const DizeDoem item{.id = "/Applications/" + name + ".app", .name = name};
    return {item.id, DockSlotContent::app(item), 64, true};
}

// A bottom dock on a 1440-point screen: two apps, a separator and an app, the
// bar between 500 and 940 (the layout is fixed; the engine has its own tests).
struct Fixture : DockPanelController::Link {
    // State and slots stand before the controller because members are initialised in this order,
    // and the controller is built from state and from this object.
    DockInteractionState state;
    std::vector<DockSlot> slots{
        app("A"), app("B"), {"separator:1", DockSlotContent::separator(), 26.88, false}, app("C")};
    DockPanelController controller;
    double depth;

    std::span<const DockSlot> barSlots() const override { return slots; }
    // Both arguments are ignored, so the frames stay put while icons magnify and a pointer x keeps
    // meaning the same slot.
    DockLayout liveLayout(std::optional<double>, double) override {
        DockLayout layout;
        layout.frames = {{520, 64, 1}, {592, 64, 1}, {660, 26.88, 1}, {700, 64, 1}};
        layout.barStart = 500;
        layout.barEnd = 940;
        return layout;
    }
    // Nothing lies over this dock.
    bool isCovered(Point) override { return false; }
    bool isOverNotice(Point) const override { return false; }
    bool isOverPreview(Point) override { return false; }
    void updatePreview(const DockLayout&, std::optional<std::size_t>) override {}

    Fixture()
        : controller(
              state, [] { return ui::EmptyView(); }, *this) {
        DockMetrics metrics;
        metrics.iconSize = 64;
        metrics.maxScale = 2;
        state.metrics = metrics;
        depth = metrics.windowDepth(DockPlacement::bottom);
        // With the panel at the origin, y 0 is the screen's bottom edge and depth is the panel's
        // top.
        controller.panel().setFrame(Rect(0, 0, 1440, depth));
    }
};

TEST(DockPanelController, HoverMagnifiesAndTakesClicksThenAutoHides) {
    Fixture f;
    f.controller.setAutoHideApplies(true, t0);
    EXPECT_TRUE(!f.controller.takesClicks());

    f.controller.trackPointer({720, 40}, t0);
    EXPECT_TRUE(f.state.isHovering.get());
    EXPECT_EQ(f.state.cursor.get(), 720);
    EXPECT_EQ(f.state.hoveredID.get(), "/Applications/C.app");
    EXPECT_FALSE(!f.controller.takesClicks());
    // Half the time of a 0.15 second growth gives half the magnification.
    f.controller.tick(t0 + 0.075);
    EXPECT_NEAR(f.state.magnifyAmount.get(), 0.5, 1e-9);

    f.controller.trackPointer({720, f.depth + 10}, t0 + 0.15);
    EXPECT_FALSE(f.state.isHovering.get());
    EXPECT_TRUE(!f.controller.takesClicks());
    // The pointer left at 0.15 and hiding waits 0.35 seconds, so the dock is still out at 0.49 and
    // gone just after 0.5. The clicks were given up at once on leaving.
    f.controller.tick(t0 + 0.49);
    EXPECT_TRUE(f.state.isRevealed.get());
    f.controller.tick(t0 + 0.5001);
    EXPECT_FALSE(f.state.isRevealed.get());
    EXPECT_FALSE(f.state.labelsAllowed.get());
    EXPECT_EQ(f.state.magnifyAmount.get(), 0);
    EXPECT_EQ(f.state.cursor.get(), std::nullopt);
    // Once hidden with the pointer away, nothing is pending and no further tick is asked for.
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
    // This is 0.2 seconds after the touch, longer than the 0.12 second rest that reveals the dock,
    // so leaving must have cancelled the wait.
    f.controller.tick(t0 + 1.2);
    EXPECT_FALSE(f.state.isRevealed.get());

    f.controller.trackPointer({720, 0}, t0 + 2);
    f.controller.tick(t0 + 2.1201);
    EXPECT_TRUE(f.state.isRevealed.get());
    EXPECT_TRUE(f.state.isHovering.get()); // tracked again at once after the reveal
    EXPECT_FALSE(f.state.labelsAllowed.get());
    // Labels wait a further 0.26 seconds, counted from the reveal at 2.1201.
    f.controller.tick(t0 + 2.3802);
    EXPECT_TRUE(f.state.labelsAllowed.get());
}

TEST(DockPanelController, ASeparatorUnderThePointerIsAResizeHandleNotAHover) {
    Fixture f;
    f.controller.trackPointer({673, 40}, t0);
    EXPECT_TRUE(f.state.isHovering.get());
    EXPECT_EQ(f.state.resizeHandle.get(), "separator:1");
    EXPECT_EQ(f.state.hoveredID.get(), std::nullopt);
    // By 0.2 seconds an app under the pointer would be fully magnified; over the separator nothing
    // grows, though the bar counts as hovered.
    f.controller.tick(t0 + 0.2);
    EXPECT_EQ(f.state.magnifyAmount.get(), 0);

    f.controller.trackPointer({550, 40}, t0 + 0.3);
    EXPECT_EQ(f.state.resizeHandle.get(), std::nullopt);
    EXPECT_EQ(f.state.hoveredID.get(), "/Applications/A.app");
}

TEST(DockPanelController, WithoutAutoHideTheDockStays) {
    Fixture f;
    f.controller.trackPointer({720, 300}, t0);
    // One second is well past the 0.35 second hiding delay.
    f.controller.tick(t0 + 1);
    EXPECT_TRUE(f.state.isRevealed.get());
    EXPECT_FALSE(f.controller.nextTick(t0 + 1));
}

} // namespace
} // namespace harbex
