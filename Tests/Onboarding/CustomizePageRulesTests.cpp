/*
 * Checks how macOS Dock settings are copied into an onboarding flow, and how a choice of mode or
 * position waits on a question when the two docks would overlap. A map stands in for the macOS
 * Dock's preferences and a scripted reply for the question sheet, so each case sets its input,
 * calls one rule and reads the flow's fields afterwards. The two tests about copied apps go
 * further: they confirm the customize step and advance the clock until its queued write reaches
 * the store.
 */
#include "Dock/System/MacDockMirror.h"
#include "Onboarding/CustomizePageRules.h"
#include "OnboardingTestSupport.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Both callbacks capture this and read the members when called, so a test can change macDock or
// answer between calls without building new callbacks.
class CustomizePageRulesTests : public OnboardingFixture {
protected:
    std::map<std::string, PlistValue> macDock;
    // A key missing from the map gives nullopt, which the tests keep apart from a key that is
    // present with the wrong type.
    CustomizePageRules::MacDockValue value = [this](const std::string& key) -> std::optional<PlistValue> {
        const auto found = macDock.find(key);
        return found == macDock.end() ? std::nullopt : std::optional(found->second);
    };
    // With nothing but the Finder there are no apps to take over, so tests of the look can pass
    // this list and leave the pinned entries out of it.
    const std::vector<std::string> finderOnly{MacDockMirror::finderPath};

    std::vector<DockOverlapGuard::Question> asked;
    // Index into the question's buttons: 0 is the first button, 1 the second, and nullopt means
    // that no button was pressed.
    std::optional<int> answer = 0;
    // Replies before it returns, so a test can check the flow straight after the rule call.
    // Questions pile up in asked until a test clears it.
    DockOverlapGuard::Ask ask = [this](const DockOverlapGuard::Question& question,
                                       std::function<void(std::optional<int>)> reply) {
        asked.push_back(question);
        reply(answer);
    };
};

// Sizes are held between 24 and 128: 16 rises to 24, 140 falls to 128, and 50.5 passes through
// with its fraction. A missing size and the string "64" both end at 76, so text is not parsed as a
// number.
TEST_F(CustomizePageRulesTests, CopyLayoutClampsTheTileSize) {
    struct Case {
        std::optional<PlistValue> tilesize;
        double iconSize;
    };
    for (const Case& c : std::vector<Case>{{PlistValue(16), 24},
                                           {PlistValue(140), 128},
                                           {PlistValue(64), 64},
                                           {PlistValue(50.5), 50.5},
                                           {std::nullopt, 76},
                                           {PlistValue("64"), 76}}) {
        auto flow = makeFlow();
        // Without this the size from the case before would still be in the map when a case has
        // none.
        macDock.clear();
        if (c.tilesize)
            macDock["tilesize"] = *c.tilesize;
        CustomizePageRules::copyMacDock(*flow, finderOnly, value);
        EXPECT_EQ(flow->iconSize, c.iconSize);
    }
}

TEST_F(CustomizePageRulesTests, CopyLayoutTakesTheEdgeAndABadOrientationReadsAsBottom) {
    struct Case {
        std::optional<PlistValue> orientation;
        DockPosition placement;
    };
    for (const Case& c : std::vector<Case>{{PlistValue("left"), DockPosition::left},
                                           {PlistValue("right"), DockPosition::right},
                                           {PlistValue("sideways"), DockPosition::bottom},
                                           {PlistValue(2), DockPosition::bottom},
                                           {std::nullopt, DockPosition::bottom}}) {
        // The stored settings start as alongside and top, so a result of replace and bottom must
        // come from the copy and cannot be left over from the flow's starting values.
        defaults->set(DockSettings::dockMode.name, "alongside");
        defaults->set(DockSettings::dockPlacement.name, "top");
        auto flow = makeFlow();
        macDock.clear();
        if (c.orientation)
            macDock["orientation"] = *c.orientation;
        CustomizePageRules::copyMacDock(*flow, finderOnly, value);
        EXPECT_EQ(flow->placement, c.placement);
        EXPECT_EQ(flow->mode, DockMode::replace);
    }
    EXPECT_TRUE(asked.empty());
}

// The entry list and the look are decided separately: a list holding just the Finder leaves pinned
// and copiedApps alone, while magnification, hiding and size are still taken. The integer 1 for
// autohide counts as true.
TEST_F(CustomizePageRulesTests, AFinderOnlyMacOSDockLeavesTheChosenAppsButCopiesTheLook) {
    auto flow = makeFlow();
    flow->pinned = {MacDockMirror::finderPath, "/Applications/Safari.app"};
    macDock = {{"magnification", PlistValue(true)}, {"autohide", PlistValue(1)}, {"tilesize", PlistValue(48)}};
    CustomizePageRules::copyMacDock(*flow, finderOnly, value);
    EXPECT_EQ(flow->pinned, (std::vector<std::string>{MacDockMirror::finderPath, "/Applications/Safari.app"}));
    EXPECT_FALSE(flow->copiedApps);
    EXPECT_EQ(flow->hoverEffect, HoverEffect::magnify);
    EXPECT_TRUE(flow->autoHide);
    EXPECT_EQ(flow->iconSize, 48);

    // Applying the step then stores no entry list from this page.
    const auto before = store().active().pinnedPaths;
    flow->go(static_cast<int>(OnboardingStep::customize));
    // primary() applies the step on show, hence the move to customize first. The write is queued,
    // so the store is compared after the delay has passed.
    flow->primary();
    clock.advance(PendingSteps::delay);
    EXPECT_EQ(store().active().pinnedPaths, before);
}

// The Finder comes last in the input and first in the result; the other entries keep their order,
// separator included. Setting copiedApps is what lets the customize step store the list, which it
// otherwise leaves alone.
TEST_F(CustomizePageRulesTests, CopyLayoutWithAppsTakesThemInTheMacOSDocksOrderAndStoresThemWithTheStep) {
    auto flow = makeFlow();
    const std::vector<std::string> entries{"/Applications/Mail.app", "separator:1", "/Applications/Notes.app",
                                           MacDockMirror::finderPath};
    CustomizePageRules::copyMacDock(*flow, entries, value);
    EXPECT_EQ(flow->pinned, (std::vector<std::string>{MacDockMirror::finderPath, "/Applications/Mail.app",
                                                      "separator:1", "/Applications/Notes.app"}))
        << "the Finder first, then the macOS Dock's order";
    EXPECT_TRUE(flow->copiedApps);
    EXPECT_EQ(flow->hoverEffect, HoverEffect::highlight); // no magnification setting
    EXPECT_FALSE(flow->autoHide);
    flow->go(static_cast<int>(OnboardingStep::customize));
    flow->primary();
    clock.advance(PendingSteps::delay);
    const auto stored = store().active().pinnedPaths;
    EXPECT_NE(std::find(stored.begin(), stored.end(), "/Applications/Notes.app"), stored.end());
    // The copy also switched the flow to replace, and the same step stores that mode.
    EXPECT_EQ(defaults->string(DockSettings::dockMode.name), "replace");
}

// Called without a list or a lookup, the rule reads the system Dock settings prepared by the
// fixture. The same limits apply, so 16 again becomes 24.
TEST_F(CustomizePageRulesTests, CopyLayoutReadsTheLiveMacOSDocksSettings) {
    setSystemDock("orientation", PlistValue("left"));
    setSystemDock("tilesize", PlistValue(16));
    auto flow = makeFlow();
    CustomizePageRules::copyMacDock(*flow);
    EXPECT_EQ(flow->placement, DockPosition::left);
    EXPECT_EQ(flow->iconSize, 24);
}

// Both modes that keep the macOS Dock lead to the question when the bottom edge is chosen.
// Accepting changes mode and position together, and listeners hear of it once, not once per field.
TEST_F(CustomizePageRulesTests, ReplacingTheMacOSDockSetsTheModeThenThePosition) {
    defaults->set(DockSettings::dockMode.name, "alongside");
    defaults->set(DockSettings::dockPlacement.name, "top");
    for (const DockMode start : {DockMode::alongside, DockMode::widgetsOnly}) {
        auto flow = makeFlow();
        flow->mode = start;
        std::vector<std::pair<DockMode, DockPosition>> seen;
        auto subscription = flow->changed.connect([&] { seen.emplace_back(flow->mode, flow->placement); });
        // The list lives as long as the test, so the second pass would otherwise count two
        // questions.
        asked.clear();
        answer = 0; // "Replace macOS Dock"
        CustomizePageRules::choosePlacement(*flow, DockPosition::bottom, ask);
        // An assertion that stops the test, because the next line indexes the first question.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Replace macOS Dock", "Cancel"}));
        EXPECT_EQ(flow->mode, DockMode::replace);
        EXPECT_EQ(flow->placement, DockPosition::bottom);
        EXPECT_EQ(seen.size(), 1u);
    }
}

TEST_F(CustomizePageRulesTests, TheGuardsCancelLeavesModeAndPosition) {
    defaults->set(DockSettings::dockMode.name, "alongside");
    defaults->set(DockSettings::dockPlacement.name, "top");
    auto flow = makeFlow();
    answer = 1; // "Cancel"
    CustomizePageRules::choosePlacement(*flow, DockPosition::bottom, ask);
    EXPECT_EQ(flow->mode, DockMode::alongside);
    EXPECT_EQ(flow->placement, DockPosition::top);

    // Now the other direction: the flow already sits at the bottom in replace mode, and the new
    // mode is what would cause the overlap.
    flow->mode = DockMode::replace;
    flow->placement = DockPosition::bottom;
    answer = std::nullopt; // the sheet went away unanswered
    CustomizePageRules::chooseMode(*flow, DockMode::widgetsOnly, ask);
    EXPECT_EQ(flow->mode, DockMode::replace);
    EXPECT_EQ(flow->placement, DockPosition::bottom);
    // Two questions show that the values stayed because of the replies, not because the rule
    // skipped asking.
    EXPECT_EQ(asked.size(), 2u);
}

// Choosing a mode is settled by moving the dock, whereas choosing a position is settled by
// changing the mode. Here the requested alongside is kept and bottom gives way to top.
TEST_F(CustomizePageRulesTests, MoveToTopSetsThePositionThenTheChosenMode) {
    auto flow = makeFlow();
    flow->mode = DockMode::replace;
    flow->placement = DockPosition::bottom;
    answer = 0; // "Move to Top"
    CustomizePageRules::chooseMode(*flow, DockMode::alongside, ask);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons[0], "Move to Top");
    EXPECT_EQ(flow->placement, DockPosition::top);
    EXPECT_EQ(flow->mode, DockMode::alongside);
}

// Three ways to avoid the question: a position away from the edge, a mode that replaces the macOS
// Dock, and the moveBesideMacDock setting, which permits alongside at the bottom.
TEST_F(CustomizePageRulesTests, ChoicesThatCannotCoverTheMacOSDockNeverAsk) {
    auto flow = makeFlow();
    flow->mode = DockMode::alongside;
    CustomizePageRules::choosePlacement(*flow, DockPosition::center, ask);
    EXPECT_EQ(flow->placement, DockPosition::center);
    flow->mode = DockMode::replace;
    CustomizePageRules::choosePlacement(*flow, DockPosition::bottom, ask);
    EXPECT_EQ(flow->placement, DockPosition::bottom);
    defaults->set("moveBesideMacDock", true);
    flow->mode = DockMode::alongside;
    CustomizePageRules::choosePlacement(*flow, DockPosition::bottom, ask);
    EXPECT_TRUE(asked.empty());
}

TEST_F(CustomizePageRulesTests, TheModeDescriptionFollowsTheMode) {
    EXPECT_EQ(CustomizePageRules::modeDescription(DockMode::alongside),
              "A full dock with apps, profiles, widgets and Trash, while the macOS Dock stays as it is.");
    // title is overloaded for modes and positions, so the argument's type picks the set of labels.
    EXPECT_EQ(CustomizePageRules::title(DockMode::widgetsOnly), "Widgets Only");
    EXPECT_EQ(CustomizePageRules::title(DockPosition::center), "Center");
}

} // namespace
