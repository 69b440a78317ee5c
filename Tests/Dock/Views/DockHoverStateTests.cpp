/*
 * Follows a hovered ID from the interaction state through one set of root inputs to the three
 * places it shows: the highlighted slots, the label's text and the label in the laid-out view. The
 * inputs are a copy of the state at one moment, so each case changes the state first and then
 * builds new ones. The three answers have to agree, also for an ID that names no slot.
 */
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Views/DockRootView.h"
#include "UI/Qt/Inspector.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

DockSlot appSlot(const std::string& id, const std::string& name) {
    DizeDoem item;
    item.id = id;
    item.url = id;
    item.name = name;
    return DockSlot{id, DockSlotContent::app(item), 64, true};
}

// What one rebuild reads from the interaction state, as the panel hands it on.
DockRootInputs inputsFrom(const DockInteractionState& state) {
    DockRootInputs in;
    in.slots = {appSlot("/a", "A"), appSlot("/b", "B"), appSlot("/c", "C")};
    in.metrics = state.metrics.get();
    in.geo = {state.placement.get(), {600, 200}};
    // Reads the slots and metrics just set, so it has to come after them; 600 is the width in geo.
    in.layout = DockLayoutEngine::layout(in.slots, in.metrics, 600, state.cursor.get(), state.magnifyAmount.get(),
                                         state.alongCenter.get());
    in.isHovering = state.isHovering.get();
    in.hoveredID = state.hoveredID.get();
    in.labelsAllowed = state.labelsAllowed.get();
    in.tileState = [](const DizeDoem&) { return DockTileState{}; };
    return in;
}

std::vector<std::string> highlighted(const DockRootInputs& in) {
    std::vector<std::string> ids;
    for (const auto& slot : in.slots) {
        if (dockSlotHighlighted(in, slot))
            ids.push_back(slot.id);
    }
    return ids;
}

} // namespace

TEST(DockInteractionState, HoveredIDNamingNoSlotMatchesNothing) {
    DockInteractionState state;
    // Stays true for all cases, so only the ID decides whether something lights up.
    state.isHovering = true;
    struct Case {
        std::optional<std::string> hovered;
        std::vector<std::string> highlighted;
        std::optional<std::string> label;
    } cases[] = {
        {"/Gone.app", {}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
        {"/b", {"/b"}, "B"}, // the same state naming a slot does highlight it
    };
    for (const auto& c : cases) {
        state.hoveredID = c.hovered;
        const DockRootInputs in = inputsFrom(state);
        const std::string what = c.hovered.value_or("none");
        EXPECT_EQ(highlighted(in), c.highlighted) << what;
        const auto label = dockHoverLabel(in);
        // Stops the test when just one of the two has a value, which makes reading *c.label below
        // valid whenever label is set.
        ASSERT_EQ(label.has_value(), c.label.has_value()) << what;
        if (label) {
            EXPECT_EQ(label->title, *c.label);
        }
        Inspector inspector(DockRootView(in), {600, 200});
        EXPECT_EQ(inspector.find(TestId{"dock.label"}).has_value(), c.label.has_value()) << what;
    }
}
