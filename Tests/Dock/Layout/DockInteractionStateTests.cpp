/*
 * Checks the dock's observable state: its starting values, the layout that follows from its
 * fields, and the order in which a change is announced. layoutFrom() passes the fields to the
 * layout engine, so the tests judge the state by the frames it leads to.
 */
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockLayoutEngine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace harbex {
namespace {

std::vector<DockSlot> appSlots(int count, double iconSize) {
    std::vector<DockSlot> slots;
    for (int i = 0; i < count; ++i) {
        DizeDoem item{.id = "/App" + std::to_string(i) + ".app"};
        slots.push_back({item.id, DockSlotContent::app(item), iconSize, true});
    }
    return slots;
}

// What the root view does with the state: one layout from its fields.
DockLayout layoutFrom(const DockInteractionState& state, const std::vector<DockSlot>& slots) {
    // The placement decides which side of the window counts: a bottom dock in a 600 × 171 window
    // is laid out along 600.
    const DockGeometry geometry{state.placement, state.windowSize};
    return DockLayoutEngine::layout(slots, state.metrics, geometry.axisLength(), state.cursor, state.magnifyAmount,
                                    state.alongCenter);
}

TEST(DockInteractionState, FreshStateDrawsAnUnmagnifiedBottomDock) {
    DockInteractionState state;
    EXPECT_EQ(state.placement.get(), DockPlacement::bottom);
    EXPECT_EQ(state.metrics.get(), DockMetrics{});
    EXPECT_EQ(state.metrics->iconSize, 64);
    EXPECT_EQ(state.metrics->maxScale, 1);
    EXPECT_TRUE(state.isRevealed.get());
    EXPECT_TRUE(state.labelsAllowed.get());
    EXPECT_FALSE(state.isHovering.get());
    EXPECT_EQ(state.hoveredID.get(), std::nullopt);
    EXPECT_EQ(state.glass.get(), DockGlassStyle{});
    EXPECT_FALSE(state.onWidgetClick);
    EXPECT_FALSE(state.onLauncherClick);

    state.windowSize = Size{600, 171};
    const auto layout = layoutFrom(state, appSlots(5, 64));
    // Five 64-point tiles, four gaps of 4, two end pads of 8.32 and a trailing inset of 2.56 make
    // 355.2, and (600 − 355.2) ÷ 2 = 122.4.
    EXPECT_NEAR(layout.barStart, 122.4, 1e-9);
    for (const auto& frame : layout.frames)
        EXPECT_EQ(frame.scale, 1);
}

TEST(DockInteractionState, NoCursorMeansNoBumpWhateverTheAmount) {
    DockInteractionState state;
    state.windowSize = Size{600, 171};
    DockMetrics magnifying;
    magnifying.maxScale = 2;
    state.metrics = magnifying;
    // The middle of the third tile, which starts at 266.72 at rest. With a strength of (2 − 1) ×
    // 0.7 it grows to about 1.7.
    state.cursor = 298.72;
    state.magnifyAmount = 0.7;
    const auto slots = appSlots(5, 64);
    EXPECT_GT(layoutFrom(state, slots).frames[2].scale, 1.5);

    // The amount stays at 0.7, so clearing the cursor alone has to bring each tile back to scale
    // 1.
    state.cursor = std::nullopt;
    for (const auto& frame : layoutFrom(state, slots).frames)
        EXPECT_EQ(frame.scale, 1);
}

TEST(DockInteractionState, ChangesAreAnnouncedBeforeTheyTakeEffect) {
    DockInteractionState state;
    std::vector<std::string> heard;
    // Gets the coming value while the state still returns the old one, so a listener can compare
    // the two.
    auto will = state.hoveredID.observeWillChange([&](const std::optional<std::string>& next) {
        heard.push_back("will " + next.value_or("-") + " while " + state.hoveredID.get().value_or("-"));
    });
    auto did = state.hoveredID.observeDidChange(
        [&](const std::optional<std::string>& now) { heard.push_back("did " + now.value_or("-")); });
    state.hoveredID = std::string("trash");
    EXPECT_EQ(heard, (std::vector<std::string>{"will trash while -", "did trash"}));
}

} // namespace
} // namespace harbex
