/*
 * Drives the setup assistant from step to step and checks what reaches the stored settings, and
 * when. primary() moves on at once but queues the step's write; the write runs when the clock
 * passes the delay, when closed() is called, or when the setup is skipped from the welcome step.
 * secondary() on a middle step moves on without queuing anything. Tests therefore take a snapshot,
 * act, let the time pass and compare, while a few look at the footer, the AI set-up callback and
 * the permissions watch instead.
 */
#include "Dock/Model/FreePosition.h"
#include "OnboardingTestSupport.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;
using Step = OnboardingStep;

namespace {

class OnboardingFlowTests : public OnboardingFixture {
protected:
    const std::string safari = "/Applications/Safari.app";
    const std::string notes = "/System/Applications/Notes.app";

    // Returns a copy, so a list taken before a step can be compared with the one stored after it.
    std::vector<std::string> storedPinned() { return store().active().pinnedPaths; }
    bool storedContains(const std::string& entry) {
        const auto list = storedPinned();
        return std::find(list.begin(), list.end(), entry) != list.end();
    }
    // The keys whose stored value differs from `before` (added, changed or removed).
    std::set<std::string> changedKeys(const PlistValue::Dictionary& before) {
        // Two passes are needed: the first finds added and changed keys, the second finds removed
        // ones. From {a:1, b:2, d:5} to {a:1, b:3, c:4} the result is b, c and d.
        std::set<std::string> keys;
        const auto after = defaults->dictionaryRepresentation();
        for (const auto& [key, value] : after)
            if (!before.count(key) || !(before.at(key) == value))
                keys.insert(key);
        for (const auto& [key, value] : before)
            if (!after.count(key))
                keys.insert(key);
        return keys;
    }
};

TEST_F(OnboardingFlowTests, ContinueWritesTheStepHalfASecondLaterOrAtTheCloseIfThatComesFirst) {
    auto flow = makeFlow();
    flow->go(static_cast<int>(Step::apps));
    flow->pinned.push_back(safari);
    flow->primary();
    EXPECT_EQ(flow->step, Step::profile);
    // Still short of the half second, so the entry must be missing here; that makes closed() the
    // cause of the write checked below.
    clock.advance(0.4);
    EXPECT_FALSE(storedContains(safari));
    flow->closed(); // the window closes within the half second
    EXPECT_TRUE(storedContains(safari));

    // Without a close, the same write lands 0.5 s after "Continue", with the state as it is then.
    flow->back();
    // back() has returned from profile to apps, so the next primary() applies the apps step a
    // second time.
    flow->pinned.push_back(notes);
    flow->primary();
    // The queued write reads the flow when it runs rather than holding a copy from the moment of
    // "Continue", so even this late entry is stored.
    flow->pinned.push_back("/Applications/Late.app"); // changed before the write runs
    clock.advance(PendingSteps::delay);
    EXPECT_TRUE(storedContains(notes));
    EXPECT_TRUE(storedContains("/Applications/Late.app"));
}

TEST_F(OnboardingFlowTests, SkipWritesNothingOfTheStepAndPermissionsWriteNothingEither) {
    auto flow = makeFlow();
    // Taken after the flow is made, so that anything stored while making it does not count as a
    // change.
    const auto before = defaults->dictionaryRepresentation();
    flow->go(static_cast<int>(Step::customize));
    // Three values that "Continue" on this step would have stored, so a write slipping through the
    // skip would show up in the comparison.
    flow->mode = DockMode::widgetsOnly;
    flow->iconSize = 40;
    flow->autoHide = true;
    flow->secondary();
    EXPECT_EQ(flow->step, Step::permissions);
    EXPECT_EQ(flow->footer().secondary->tooltip, "Skip this step without changing anything");
    flow->primary(); // "Continue" on the permissions step
    EXPECT_EQ(flow->step, Step::aiUsage);
    // Both triggers for queued writes are set off, the delay and the close, before the settings
    // are compared.
    clock.advance(1);
    flow->closed();
    EXPECT_EQ(changedKeys(before), std::set<std::string>{});
}

// Compares the whole settings dictionary, so a stray write under another key fails the test too.
// The flow reports its end from secondary() itself, before closed() is called.
TEST_F(OnboardingFlowTests, SkipSetupOnAFirstRunWritesOnlyOnboardingCompleted) {
    auto flow = makeFlow();
    const auto before = defaults->dictionaryRepresentation();
    flow->secondary(); // "Skip Setup" on the welcome step
    EXPECT_EQ(finished, 1);
    flow->closed(); // what the window does when it closes
    OnboardingFlow::markCompleted();
    clock.advance(1);
    EXPECT_EQ(changedKeys(before), std::set<std::string>{"onboardingCompleted"});
}

TEST_F(OnboardingFlowTests, SkipSetupWritesTheStepsStillQueued) {
    auto flow = makeFlow();
    flow->go(static_cast<int>(Step::apps));
    flow->pinned.push_back(safari);
    flow->primary();
    // secondary() means "Skip Setup" on the welcome step alone; on the apps step it would just
    // skip that page.
    flow->go(static_cast<int>(Step::welcome));
    flow->secondary();
    // The clock has not moved since "Continue", so the write can only have been run by skipping
    // the setup.
    EXPECT_TRUE(storedContains(safari));
    EXPECT_EQ(finished, 1);
}

// Spaces, tabs and line breaks are cut from both ends, so "  Work \n" is stored as "Work". A name
// that is empty after this leaves "Personal" in place, yet the symbol and color are still written.
TEST_F(OnboardingFlowTests, TheProfileStepTrimsTheNameAndKeepsTheCurrentOneWhenBlank) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    for (const Case& c :
         std::vector<Case>{{"  Work \n", "Work"}, {"", "Personal"}, {" \t\n ", "Personal"}, {"Study", "Study"}}) {
        // Each case has to start from the default profile. Otherwise "Work" from the first case
        // would be the current name, and the blank case after it would keep "Work" instead of
        // "Personal".
        DockProfileStore::resetShared();
        defaults->remove(DockSettings::dockProfiles.name);
        defaults->remove(DockSettings::activeProfileID.name);
        auto flow = makeFlow();
        ASSERT_EQ(store().active().name, "Personal");
        flow->profile.name = c.typed;
        flow->profile.symbol = "briefcase.fill";
        flow->profile.color = ProfileColor::orange;
        flow->go(static_cast<int>(Step::profile));
        flow->primary();
        clock.advance(PendingSteps::delay);
        EXPECT_EQ(store().active().name, c.stored) << "typed: '" << c.typed << "'";
        EXPECT_EQ(store().active().symbol, "briefcase.fill");
        EXPECT_EQ(store().active().color, ProfileColor::orange);
    }
}

// The profile step stores name, symbol and color but no entries. Both places that hold entries are
// changed here, the flow's pinned list and the profile's own pinnedPaths, and neither may reach
// the store.
TEST_F(OnboardingFlowTests, TheProfileStepNeverChangesTheDocksEntries) {
    auto flow = makeFlow();
    const auto before = storedPinned();
    flow->pinned.push_back(safari); // chosen on the apps page but skipped there
    flow->profile.pinnedPaths.push_back(notes);
    flow->go(static_cast<int>(Step::profile));
    flow->primary();
    clock.advance(PendingSteps::delay);
    EXPECT_EQ(storedPinned(), before);
}

// Position and hover effect are written only if they differ from what the flow started with.
// Rewriting an unchanged position would drop the free anchor, and rewriting the effect would
// replace "zoom" with the name of the effect it is read as.
TEST_F(OnboardingFlowTests, ASecondRunWithoutChangesKeepsAFreePositionAndTheStoredHoverEffect) {
    defaults->set(DockSettings::dockPlacement.name, "left");
    FreePosition::save(DockPlacement::left, Point{0.1, 0.4});
    defaults->set(DockSettings::hoverEffect.name, "zoom"); // an older form, read as highlight
    defaults->set("iconSize", 52.0);
    defaults->set(ShellSettings::onboardingCompleted.name, true);
    auto flow = makeFlow();
    EXPECT_EQ(flow->iconSize, 52);
    EXPECT_EQ(flow->placement, DockPosition::left);
    flow->go(static_cast<int>(Step::customize));
    flow->primary();
    clock.advance(PendingSteps::delay);
    EXPECT_TRUE(FreePosition::anchor().has_value());
    EXPECT_EQ(defaults->string(DockSettings::dockPlacement.name), "left");
    EXPECT_EQ(defaults->string(DockSettings::hoverEffect.name), "zoom");
    // Icon size, hiding and mode are written back with their current values.
    EXPECT_EQ(defaults->object("iconSize"), PlistValue(52.0));
    EXPECT_EQ(defaults->object("autoHide"), PlistValue(false));
    EXPECT_EQ(defaults->string(DockSettings::dockMode.name), "replace");
    // This test does not set the mode itself; the key must exist now because the step stores it
    // even when unchanged.
    EXPECT_TRUE(defaults->contains(DockSettings::dockMode.name));
}

// The counterpart of the unchanged second run: a new edge makes the saved free anchor meaningless,
// so it goes, and the new effect replaces the stored one.
TEST_F(OnboardingFlowTests, AChangedPositionDropsTheFreeAnchorAndAChangedHoverEffectIsWritten) {
    FreePosition::save(DockPlacement::bottom, Point{0.5, 0.2});
    auto flow = makeFlow();
    flow->placement = DockPosition::top;
    // Picks whichever effect the flow did not start with, so the test does not depend on the
    // default.
    flow->hoverEffect =
        flow->initialHoverEffect == HoverEffect::magnify ? HoverEffect::highlight : HoverEffect::magnify;
    flow->copiedApps = false;
    const auto before = storedPinned();
    flow->pinned.push_back(safari); // not copied from the macOS Dock: stays unwritten here
    flow->go(static_cast<int>(Step::customize));
    flow->primary();
    clock.advance(PendingSteps::delay);
    EXPECT_FALSE(FreePosition::anchor().has_value());
    EXPECT_EQ(defaults->string(DockSettings::dockPlacement.name), "top");
    EXPECT_EQ(defaults->string(DockSettings::hoverEffect.name), std::string(rawValue(flow->hoverEffect)));
    EXPECT_EQ(storedPinned(), before);
}

// The first and last steps have no way back, and the last has no secondary button either. The two
// keys act through secondary() and primary(), so a missing button also means a key without effect.
TEST_F(OnboardingFlowTests, TheFooterFollowsTheStepAndTheKeysFollowTheFooter) {
    auto flow = makeFlow();
    struct Expected {
        Step step;
        bool back;
        std::optional<std::string> secondary;
        std::string primary;
    };
    for (const Expected& e : std::vector<Expected>{
             {Step::welcome, false, "Skip Setup", "Get Started"},
             {Step::apps, true, "Skip", "Continue"},
             {Step::profile, true, "Skip", "Continue"},
             {Step::customize, true, "Skip", "Continue"},
             {Step::permissions, true, "Skip", "Continue"},
             {Step::aiUsage, true, "Set Up Later", "Set Up Now"},
             {Step::done, false, std::nullopt, "Start Using Harbex"},
         }) {
        flow->go(static_cast<int>(e.step));
        const auto footer = flow->footer();
        EXPECT_EQ(footer.showsBack, e.back) << rawValue(e.step);
        // Turns the optional button into an optional title, so one comparison covers both a
        // missing button and a wrong label.
        EXPECT_EQ(footer.secondary ? std::optional(footer.secondary->title) : std::nullopt, e.secondary)
            << rawValue(e.step);
        EXPECT_EQ(footer.primary.title, e.primary) << rawValue(e.step);
    }
    // Escape does nothing on the last step; Return ends the assistant.
    flow->secondary();
    EXPECT_EQ(flow->step, Step::done);
    EXPECT_EQ(finished, 0);
    flow->primary();
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingFlowTests, MovesOutsideTheStepsDoNothingAndTheDirectionFollowsTheMove) {
    auto flow = makeFlow();
    // The seven steps are numbered 0 to 6, so -1 and 7 lie just outside and the flow stays on
    // welcome.
    flow->go(-1);
    flow->go(7);
    EXPECT_EQ(flow->step, Step::welcome);
    // Step 3 is customize, one after profile, which is where back() then lands.
    flow->go(3);
    EXPECT_TRUE(flow->forward);
    flow->back();
    EXPECT_EQ(flow->step, Step::profile);
    EXPECT_FALSE(flow->forward);
}

// The result belongs to the flow, not to the page on show: it arrives while another step is
// visible and is still there on return. A failed part does not hold the user up, since the phase
// becomes done and the button turns into "Continue".
TEST_F(OnboardingFlowTests, SetUpNowKeepsTheStepsResultsFailuresIncludedAndRunsOnAfterTheStepIsLeft) {
    std::function<void(OnboardingFlow::AISteps)> complete;
    auto s = services();
    // Keeps the callback instead of calling it, which holds the set-up in its running phase until
    // the test completes it.
    s.setUpAIUsage = [&](std::function<void(OnboardingFlow::AISteps)> done) { complete = std::move(done); };
    auto flow = makeFlow(s);
    flow->go(static_cast<int>(Step::aiUsage));
    flow->primary();
    EXPECT_EQ(flow->aiSetUp, OnboardingFlow::AISetUpPhase::running);
    EXPECT_EQ(flow->footer().primary.title, "Setting Up…");
    EXPECT_FALSE(flow->footer().primary.enabled);
    flow->primary(); // the disabled button does nothing
    EXPECT_EQ(flow->aiSetUp, OnboardingFlow::AISetUpPhase::running);
    flow->back(); // leaving the step does not stop the set-up
    ASSERT_TRUE(complete);
    complete({{"Installed the status line", true, std::nullopt}, {"Helper", false, "launchctl refused the agent"}});
    EXPECT_EQ(flow->aiSetUp, OnboardingFlow::AISetUpPhase::done);
    ASSERT_TRUE(flow->aiSetUpSteps.has_value());
    // Stops the test if the count is off, because the second result is indexed next.
    ASSERT_EQ(flow->aiSetUpSteps->size(), 2u);
    EXPECT_FALSE((*flow->aiSetUpSteps)[1].ok);
    flow->go(static_cast<int>(Step::aiUsage));
    EXPECT_EQ(flow->step, Step::aiUsage);
    EXPECT_EQ(flow->footer().primary.title, "Continue");
    // With the set-up done, the same button moves on to the last step and does not start it again.
    flow->primary();
    EXPECT_EQ(flow->step, Step::done);
}

// The callback is held by the test and so outlives the flow. Calling it late must not touch the
// flow that is gone; there is no state left to inspect, so getting to the end is the result.
TEST_F(OnboardingFlowTests, ASetUpThatEndsAfterTheAssistantIsGoneIsIgnored) {
    std::function<void(OnboardingFlow::AISteps)> complete;
    auto s = services();
    s.setUpAIUsage = [&](std::function<void(OnboardingFlow::AISteps)> done) { complete = std::move(done); };
    auto flow = makeFlow(s);
    flow->go(static_cast<int>(Step::aiUsage));
    flow->primary();
    flow.reset();
    complete({});
    SUCCEED();
}

// Destroying the queue drops its pending steps, unlike closing the assistant, which runs them.
// Code that needs the writes has to run them before letting the queue go.
TEST_F(OnboardingFlowTests, AQueueThatIsGoneRunsNothing) {
    int runs = 0;
    {
        auto queue = PendingSteps::make();
        queue->add([&] { ++runs; });
        queue->add([&] { ++runs; });
        // Shows that a run really was pending, so the zero below is not due to nothing having been
        // scheduled.
        EXPECT_TRUE(queue->scheduled);
    }
    clock.advance(1);
    EXPECT_EQ(runs, 0);
}

// Entering the step reports true and leaving it reports false, whichever way it is left. Three
// visits give three pairs: left by back(), by primary() and by closed(). The repeated go() adds no
// entry, so a watch is not started twice.
TEST_F(OnboardingFlowTests, ThePermissionsRefreshRunsOnlyWhileItsStepShows) {
    std::vector<bool> watched;
    auto s = services();
    s.watchPermissions = [&](bool shown) { watched.push_back(shown); };
    auto flow = makeFlow(s);
    flow->go(static_cast<int>(Step::permissions));
    flow->back();                                  // leaving backwards
    flow->go(static_cast<int>(Step::permissions)); // coming back starts it again
    flow->primary();                               // leaving forwards
    flow->go(static_cast<int>(Step::permissions));
    flow->go(static_cast<int>(Step::permissions)); // staying starts nothing
    flow->closed();                                // the window closes on the step
    EXPECT_EQ(watched, (std::vector<bool>{true, false, true, false, true, false}));
}

} // namespace
