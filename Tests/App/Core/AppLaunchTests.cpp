/*
 * Checks the order, timing and arguments of the steps that AppLaunch runs at launch and at quit,
 * without starting any real part of the application. The fixture fills an AppLaunchSteps with
 * closures that append to one shared list, and each test hands such a set to AppLaunch and
 * compares the whole list, so a missing, extra or swapped step fails. Delayed steps appear only
 * once the test advances the manual clock.
 */
#include "App/Core/AppLaunch.h"
#include "Foundation/MainQueue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex::testing {

// Every step records its name (and the virtual time it ran at, for the later ones).
class AppLaunchTests : public ::testing::Test {
protected:
    ManualClock clock;
    // Must stay declared after the clock, since members are initialised in declaration order and
    // this one reads it.
    Date launched = clock.now();
    std::vector<std::string> ran;
    bool onboarded = true;
    // Both optionals start empty, and an empty optional equals neither true nor false, so a step
    // that was never called fails the comparison too.
    std::optional<bool> createdHidden;
    std::optional<bool> freshInstall;
    AppLaunchSteps steps;

    // The name is captured by value because the closure outlives the argument; it also holds this
    // fixture, so it must not run after the test ends.
    std::function<void()> step(const std::string& name) {
        return [this, name] {
            // Measured from the launch, not from the clock's start. A step run 0.8 s in gives 0.8
            // * 10 + 0.5 = 8.5, cut to "@8"; the added half keeps a product just under 8 from
            // becoming 7. With no time passed the name stays bare.
            const double at = clock.now().secondsSince(launched);
            ran.push_back(at > 0 ? name + "@" + std::to_string(int(at * 10 + 0.5)) : name);
        };
    }

    void SetUp() override {
        steps.keepRunning = step("keepRunning");
        steps.checkVersion = step("checkVersion");
        // Reads the member when called, so a test can change the answer after SetUp.
        steps.readOnboarded = [this] {
            ran.push_back("readOnboarded");
            return onboarded;
        };
        steps.resolveOverlap = step("resolveOverlap");
        steps.registerWidgetKinds = step("registerWidgetKinds");
        steps.createDock = [this](bool hidden) {
            createdHidden = hidden;
            ran.push_back("createDock");
        };
        steps.startFloatingWindows = step("startFloatingWindows");
        steps.purgeShareImages = step("purgeShareImages");
        steps.startStatusMenu = step("startStatusMenu");
        steps.startMenuBarWidgets = step("startMenuBarWidgets");
        steps.applyLoginItemDefault = [this](bool fresh) {
            freshInstall = fresh;
            ran.push_back("applyLoginItemDefault");
        };
        steps.refreshLoginItem = step("refreshLoginItem");
        steps.startSystemDock = step("startSystemDock");
        steps.startMirror = step("startMirror");
        steps.startFinderAddToDock = step("startFinderAddToDock");
        steps.startAppUsage = step("startAppUsage");
        steps.startAIUsage = step("startAIUsage");
        steps.startProfileAutoSwitch = step("startProfileAutoSwitch");
        steps.startFileIndex = step("startFileIndex");
        steps.observeActivation = step("observeActivation");
        steps.observeSettings = step("observeSettings");
        steps.showWhatsNew = step("showWhatsNew");
        steps.explainWorkArea = step("explainWorkArea");
        steps.storeLastRunBuild = step("storeLastRunBuild");
        steps.showSetupAssistant = step("showSetupAssistant");
        steps.startUpdater = step("startUpdater");
        steps.startFeedback = step("startFeedback");
        steps.removeSettingsObserver = step("removeSettingsObserver");
        steps.restoreSystemDock = step("restoreSystemDock");
        steps.liftBouncingSuppression = step("liftBouncingSuppression");
        steps.saveFileIndex = step("saveFileIndex");
    }
};

// The launch in the order the application's parts depend on one another; the
// delayed steps carry the tenths of a second they ran at.
TEST_F(AppLaunchTests, LaunchingRunsEveryStepInOrderAndTheLaterOnesAtTheirDelays) {
    struct Case {
        bool onboarded;
        std::vector<std::string> order;
    };
    // Bare names here also assert that these steps run before the clock moves.
    const std::vector<std::string> common{"keepRunning",          "checkVersion",          "readOnboarded",
                                          "resolveOverlap",       "registerWidgetKinds",   "createDock",
                                          "startFloatingWindows", "purgeShareImages",      "startStatusMenu",
                                          "startMenuBarWidgets",  "applyLoginItemDefault", "refreshLoginItem",
                                          "startSystemDock",      "startMirror",           "startFinderAddToDock",
                                          "startAppUsage",        "startAIUsage",          "startProfileAutoSwitch",
                                          "observeActivation",    "observeSettings"};
    auto with = [&](std::vector<std::string> tail) {
        auto all = common;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Case cases[] = {
        {true, with({"startUpdater", "startFeedback", "showWhatsNew@8", "explainWorkArea@25", "startFileIndex@40"})},
        {false,
         with({"storeLastRunBuild", "startUpdater", "startFeedback", "showSetupAssistant@6", "startFileIndex@40"})},
    };
    for (const Case& c : cases) {
        // Both cases share one fixture and clock: without clearing the list and resetting the
        // start, the second case would hold the first one's names and count its delays from five
        // seconds too early.
        ran.clear();
        launched = clock.now();
        onboarded = c.onboarded;
        EXPECT_EQ(AppLaunch::didFinishLaunching(steps), c.onboarded);
        // Goes past the latest expected delay, 4.0 s for "startFileIndex@40".
        clock.advance(5);
        EXPECT_EQ(ran, c.order) << "onboarded " << c.onboarded;
        EXPECT_EQ(createdHidden, !c.onboarded) << "a new user's dock starts hidden";
        EXPECT_EQ(freshInstall, !c.onboarded) << "the login item's default counts a new user as a fresh install";
    }
}

TEST_F(AppLaunchTests, QuittingRestoresTheMacDockBeforeSavingTheFileIndex) {
    AppLaunch::willTerminate(steps);
    const std::vector<std::string> order{"removeSettingsObserver", "restoreSystemDock", "liftBouncingSuppression",
                                         "saveFileIndex"};
    // The clock is never advanced here, so all four steps have to run within the call itself.
    EXPECT_EQ(ran, order);
}

// A part not built yet leaves its step empty; the others still run in order.
TEST_F(AppLaunchTests, AnEmptyStepIsSkipped) {
    AppLaunchSteps some;
    // Records only its argument, which is why "createDock" is absent from the expected list below.
    some.createDock = [this](bool hidden) { createdHidden = hidden; };
    some.startStatusMenu = step("startStatusMenu");
    // Set so that it could run: its absence after five seconds shows that an onboarded launch
    // doesn't call it.
    some.showSetupAssistant = step("showSetupAssistant");
    EXPECT_TRUE(AppLaunch::didFinishLaunching(some)) << "no reader counts as onboarded";
    clock.advance(5);
    EXPECT_EQ(createdHidden, false);
    EXPECT_EQ(ran, std::vector<std::string>{"startStatusMenu"});
}

} // namespace harbex::testing
