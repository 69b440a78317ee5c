/*
 * Checks which tiles the model shows and which lifecycle state each app is in, as simulated apps
 * start, hide, quit or fail to open. A click goes through open(), which records a launch, a
 * transient state or a wish to relaunch; the workspace's later answers and a set of timers then
 * clear these records. Many tests therefore check twice, right after the call and again after
 * settle(), and place the second check close to a deadline. Two tests at the end of the settings
 * group only read defaults and need no running model.
 */
#include "Dock/Model/LaunchPhase.h"
#include "DockModelTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {

namespace {

// Times are in seconds from the start of the launch. An empty endOffset is a launch still in
// progress; an empty expected value means the animation is over.
struct CycleCase {
    double startOffset;
    std::optional<double> endOffset;
    double at;
    std::optional<double> expected;
};

} // namespace

TEST(LaunchPhaseTests, CyclePositionFollowsTheEndOfTheCycle) {
    const Date start(1000);
    const std::vector<CycleCase> cases{
        {0, std::nullopt, -1, 0.0},                               // before the start
        {0, std::nullopt, 7.35, 0.5},                             // in progress cycles for ever
        {0, 1.0, 1.3, 1.3 / 0.7 - 1},                             // ended at 1.0: plays until 1.4
        {0, 1.0, 1.4, std::nullopt},  {0, 0.0, 0.69, 0.69 / 0.7}, // ended at its start: one whole cycle
        {0, 0.0, 0.7, std::nullopt},  {0, -3.0, 0.35, 0.5},       // an end before the start counts as the start
        {0, -3.0, 0.7, std::nullopt},
    };
    for (const auto& c : cases) {
        // The position is the elapsed time in cycles, without its whole part: 7.35 / 0.7 is 10.5,
        // which gives 0.5. An end is rounded up to a full cycle: 1.0 / 0.7 is about 1.43, so two
        // cycles play and the animation stops at 1.4. At least one cycle plays, even when the end
        // is not after the start.
        LaunchPhase phase{start + c.startOffset, c.endOffset ? std::optional<Date>(start + *c.endOffset) : std::nullopt,
                          42};
        auto position = phase.cyclePosition(start + c.at, 0.7);
        ASSERT_EQ(position.has_value(), c.expected.has_value()) << "at " << c.at;
        if (position) {
            EXPECT_NEAR(*position, *c.expected, 1e-9) << "at " << c.at;
        }
    }
}

class DockModelItemsTests : public DockModelWorld {};

TEST_F(DockModelItemsTests, ClickOnAPinnedAppThatIsNotRunningLaunchesItUntilDidLaunch) {
    defaults->set("launchAnimation", std::string("bounce"));
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    start();
    ASSERT_NE(item(mail), nullptr);
    EXPECT_EQ(model->lifecycle(*item(mail)), AppLifecycleState::notRunning);

    model->open(*item(mail));
    // The entry exists as soon as open returns, so the tile can animate at once. It has no process
    // identifier until the workspace has started the app.
    ASSERT_TRUE(model->launches->contains(mail));
    EXPECT_FALSE(model->launches->at(mail).pid);
    EXPECT_EQ(model->lifecycle(*item(mail)), AppLifecycleState::launching);
    // A second click finds it launching and starts nothing more.
    model->open(*item(mail));

    settle();
    ASSERT_NE(item(mail), nullptr);
    ASSERT_TRUE(item(mail)->runningApp);
    ASSERT_TRUE(model->launches->contains(mail));
    const LaunchPhase phase = model->launches->at(mail);
    EXPECT_EQ(phase.pid, item(mail)->runningApp->processIdentifier());
    ASSERT_TRUE(phase.end); // did-launch ended it; it plays to the end of its cycle
    EXPECT_EQ(model->lifecycle(*item(mail)), AppLifecycleState::running);
    // A single running instance proves that the second click was ignored.
    EXPECT_EQ(workspace->runningApplications->size(), 1u);

    // The entry outlives the end of the launch so that the animation can finish its 0.7 s cycle; a
    // little later it is gone.
    settle(0.7);
    EXPECT_TRUE(model->launches->contains(mail));
    settle(0.06);
    EXPECT_FALSE(model->launches->contains(mail));
}

TEST_F(DockModelItemsTests, ALaunchThatNeverReportsEndsAtTheCycleUnderWayAtTenSeconds) {
    struct Case {
        const char* animation;
        double animationEnd;
    };
    for (const Case& c : {Case{"bounce", 10.5}, Case{"pulse", 11.0}}) {
        defaults->set("launchAnimation", std::string(c.animation));
        const std::string path = app("Silent");
        // Only the first pass creates the model. The second case changes the setting under a live
        // model, so beginLaunch has to take the animation in force at that moment.
        if (!model)
            start();
        // No app is ever added for this path, so no did-launch can arrive and only the ten-second
        // limit can end the launch.
        model->beginLaunch(path, std::nullopt);
        settle(10);
        ASSERT_TRUE(model->launches->contains(path)) << c.animation;
        EXPECT_TRUE(model->launches->at(path).end) << c.animation;
        // Brings the time to 0.04 s past the end of the animation, and the step after it to 0.06
        // s. For bounce these are 10.54 s, with the entry still there, and 10.56 s, with it
        // removed.
        settle(c.animationEnd - 10 + 0.04);
        EXPECT_TRUE(model->launches->contains(path)) << c.animation;
        settle(0.02);
        EXPECT_FALSE(model->launches->contains(path)) << c.animation;
    }
}

TEST_F(DockModelItemsTests, AClickWhileTheDockQuitsAnAppOpensItAgainOnceItHasQuit) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    auto running = workspace->addSimulatedApplication(notes);
    settle();
    ASSERT_TRUE(item(notes)->runningApp);

    AppQuitter::quit(running);
    EXPECT_EQ(model->lifecycle(*item(notes)), AppLifecycleState::terminating);
    // The app is still running but on its way out, so there is nothing useful to activate. The
    // click is remembered in relaunchAfterQuit and carried out when the quit completes.
    model->open(*item(notes));
    EXPECT_EQ(model->relaunchAfterQuit.count(notes), 1u);

    settle(); // the quit completes, the relaunch starts a real process
    EXPECT_TRUE(running->isTerminated());
    EXPECT_TRUE(model->relaunchAfterQuit.empty());
    EXPECT_TRUE(model->launches->contains(notes));
    // The settle before this one completed the quit and began the launch; this one lets the new
    // process appear on the tile.
    settle();
    ASSERT_NE(item(notes), nullptr);
    ASSERT_TRUE(item(notes)->runningApp);
    // Different process identifiers prove that the tile holds a new instance and not the one that
    // quit.
    EXPECT_NE(item(notes)->runningApp->processIdentifier(), running->processIdentifier());
}

TEST_F(DockModelItemsTests, ARelaunchIsForgottenWhenTheAppDoesNotQuitWithinEightSeconds) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    workspace->addSimulatedApplication(notes);
    settle();
    // Sets the state by hand without asking the app to quit, so it keeps running and only the
    // timeout can end the state.
    model->setTransient(AppLifecycleState::terminating, notes, DockModel::terminatingTimeout);
    model->open(*item(notes));
    // Just past the eight seconds. The wish to relaunch has to go together with the state, or a
    // much later quit would bring the app back unasked.
    settle(8.01);
    EXPECT_TRUE(model->relaunchAfterQuit.empty());
    EXPECT_FALSE(model->transient->contains(notes));
}

TEST_F(DockModelItemsTests, AnEarlierQuitsTimerLeavesALaterQuitAndItsRelaunchAlone) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    workspace->addSimulatedApplication(notes);
    settle();
    model->setTransient(AppLifecycleState::terminating, notes, DockModel::terminatingTimeout);
    // Clearing the state does not stop the first timer, so that timer still comes due eight
    // seconds after the first quit.
    model->setTransient(std::nullopt, notes, 0); // it quit
    settle(5);
    model->setTransient(AppLifecycleState::terminating, notes, DockModel::terminatingTimeout);
    settle(1);
    model->open(*item(notes));
    ASSERT_EQ(model->relaunchAfterQuit.count(notes), 1u);

    // The first quit began at 0 s and the second at 5 s, so their timers are due at 8 s and 13 s.
    // This check falls at 8.01 s, when only the first is over. A timer that did not check which
    // quit it belongs to would clear the state and the relaunch here.
    settle(2.01); // the first quit's eight seconds are over
    ASSERT_TRUE(model->transient->contains(notes));
    EXPECT_EQ(model->transient->at(notes), AppLifecycleState::terminating);
    EXPECT_EQ(model->relaunchAfterQuit.count(notes), 1u);

    // Reaches 14.01 s, past the second timer at 13 s, which does clear both.
    settle(6); // and the second's
    EXPECT_FALSE(model->transient->contains(notes));
    EXPECT_TRUE(model->relaunchAfterQuit.empty());
}

TEST_F(DockModelItemsTests, AnEarlierEmergingTimerLeavesALaterOneAlone) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    settle();
    model->setEmerging(notes, {notes});
    settle(0.5);
    model->setEmerging(notes, {notes});
    // Now 0.81 s after the first call and 0.31 s after the second. The first timer has run out and
    // must not clear the value that the second call set; that value goes within 0.81 s of its own
    // start.
    settle(0.31);
    EXPECT_TRUE(model->emerging.get());
    settle(0.5);
    EXPECT_FALSE(model->emerging.get());
}

TEST_F(DockModelItemsTests, TwoInstancesGiveOneTileAndAPinnedRunningAppNoSecondTile) {
    const std::string editor = makeApp("Editor");
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    start();
    auto first = workspace->addSimulatedApplication(editor);
    // Gives the first instance a clear head start. The tile must stay with that instance when a
    // second one appears.
    settle(1);
    workspace->addSimulatedApplication(editor);
    workspace->addSimulatedApplication(mail);
    settle();

    const auto shown = ids();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), editor), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), mail), 1);
    EXPECT_EQ(item(editor)->runningApp->processIdentifier(), first->processIdentifier());
    EXPECT_FALSE(item(editor)->isPinned);
    EXPECT_TRUE(item(mail)->isPinned);
    EXPECT_TRUE(item(mail)->runningApp);
}

TEST_F(DockModelItemsTests, ADeletedPinnedAppStaysForTwoMinutes) {
    const std::string maps = makeApp("Maps");
    setEntries({maps});
    start();
    ASSERT_NE(item(maps), nullptr);

    EXPECT_TRUE(FileSystem::removeItem(maps));
    // The rebuild notices that the bundle is missing and starts the two minutes. Until they are
    // over the tile stays, so an app that is briefly absent, for example while it is being
    // replaced, keeps its place.
    model->refresh();
    ASSERT_NE(item(maps), nullptr);
    EXPECT_FALSE(item(maps)->runningApp);
    // The two minutes are over, but no rebuild has come since, so the tile is still there. It goes
    // with the scheduled re-check.
    settle(120.5);
    EXPECT_NE(item(maps), nullptr);
    settle(0.6); // the re-check 121 s after it went missing
    EXPECT_EQ(item(maps), nullptr);
    EXPECT_TRUE(std::find(model->pinnedOrder->begin(), model->pinnedOrder->end(), maps) == model->pinnedOrder->end());
    EXPECT_EQ(entries().front(), maps); // the profile keeps the entry
}

TEST_F(DockModelItemsTests, ARebuildThatChangesNothingPublishesNothing) {
    setEntries({makeApp("Mail"), "item:launcher"});
    start();
    int announcements = 0;
    // Counting will-change announcements catches a rebuild that assigns an equal list, which a
    // comparison of the values before and after would miss.
    auto a = model->items.observeWillChange([&](const auto&) { ++announcements; });
    auto b = model->pinnedOrder.observeWillChange([&](const auto&) { ++announcements; });
    // Covers both ways to a rebuild: the immediate one and the scheduled one, requested twice.
    model->refresh();
    model->scheduleRefresh();
    model->scheduleRefresh();
    settle();
    EXPECT_EQ(announcements, 0);
}

TEST_F(DockModelItemsTests, WindowlessAppsHideAfterTenSecondsUnlessPinnedOrHidden) {
    const std::string helper = makeApp("Helper");
    start();
    auto running = workspace->addSimulatedApplication(helper);
    settle();
    // Reports the app as having no windows. That alone does not hide its tile, since the app has
    // only just been launched.
    BackgroundAppMonitor::shared().backgroundOnly = std::set<pid_t>{running->processIdentifier()};
    settle();
    EXPECT_NE(item(helper), nullptr); // launched 10 s ago or less

    // Takes the app past its first ten seconds. The explicit refresh then applies the rule without
    // waiting for another event.
    settle(10.5);
    model->refresh();
    EXPECT_EQ(item(helper), nullptr);

    // A hidden app keeps its tile even while it is listed as background only, as the tile is the
    // user's way back to it.
    running->hide();
    model->refresh();
    EXPECT_NE(item(helper), nullptr);

    running->unhide();
    // Only a real Boolean can switch the rule off; a string, even "no", leaves the default in
    // force.
    defaults->set("hideBackgroundApps", std::string("no")); // not a Boolean: stays on
    settle();
    model->refresh();
    EXPECT_EQ(item(helper), nullptr);
    defaults->set("hideBackgroundApps", false);
    settle();
    EXPECT_NE(item(helper), nullptr);
}

TEST_F(DockModelItemsTests, HideAndUnhideEachRaiseTheRevisionOnce) {
    const std::string notes = makeApp("Notes");
    start();
    auto running = workspace->addSimulatedApplication(notes);
    settle();
    const int before = model->hiddenRevision.get();
    // Both changes are made before the queue runs. They must still count as two and not be merged
    // into one, although the app ends up as it began.
    running->hide();
    running->unhide();
    settle();
    EXPECT_EQ(model->hiddenRevision.get(), before + 2);
}

TEST_F(DockModelItemsTests, AClickOnAHiddenAppUnhidesItAndShowsActivatingForTwoSeconds) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    auto running = workspace->addSimulatedApplication(notes);
    settle(2); // its launch has played out
    running->hide();
    settle();
    ASSERT_EQ(model->lifecycle(*item(notes)), AppLifecycleState::hidden);

    // Notes ignores the request to come forward, and a click on Mail right
    // after takes over the bring-forward check, so nothing activates Notes.
    const std::string mail = makeApp("Mail");
    auto other = workspace->addSimulatedApplication(mail);
    settle(2);
    // Makes the workspace answer an open without activating the app, so that the state set by the
    // click is not ended early by an activation.
    workspace->holdsBackOpenActivation = true;
    // The two seconds run from the click, so its time is kept and the last wait is worked out from
    // it.
    const Date clicked = clock.now();
    model->open(*item(notes));
    EXPECT_FALSE(running->isHidden());
    EXPECT_EQ(model->transient->at(notes), AppLifecycleState::activating);
    EXPECT_FALSE(model->launches->contains(notes));
    model->open(*item(mail));

    settle(1.99);
    ASSERT_FALSE(running->isActive());
    EXPECT_EQ(model->transient->count(notes), 1u);
    EXPECT_EQ(model->lifecycle(*item(notes)), AppLifecycleState::activating);
    // Waits for exactly what is left of the two seconds, whatever time the steps in between have
    // taken.
    settle(clicked + 2.0 - clock.now());
    EXPECT_EQ(model->transient->count(notes), 0u);
    EXPECT_EQ(model->lifecycle(*item(notes)), AppLifecycleState::running);
}

TEST_F(DockModelItemsTests, AnAppThatIgnoresTheOpenRequestIsBroughtForwardAfterAFifthOfASecond) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    start();
    auto running = workspace->addSimulatedApplication(notes);
    settle(2);
    workspace->holdsBackOpenActivation = true;

    model->open(*item(notes));
    // The click is recorded as a wish for the front, which stays until the app becomes active or
    // another click replaces it.
    ASSERT_TRUE(model->wantsFront);
    settle(0.19); // the workspace has answered; the check waits 0.2 s from there
    EXPECT_FALSE(running->isActive());
    EXPECT_TRUE(model->wantsFront);
    // Brings the wait to 0.21 s, just past the check, which now activates the app itself and
    // clears the wish.
    settle(0.02);
    EXPECT_TRUE(running->isActive());
    EXPECT_FALSE(model->wantsFront);
    EXPECT_EQ(model->transient->count(notes), 0u); // its activation ended `activating`
}

TEST_F(DockModelItemsTests, AClickBringsItsAppForwardOnlyWithinFifteenSeconds) {
    // A click whose open fails leaves the click's wish standing; an instance
    // started later by other means is brought forward from its did-launch
    // only while the wish is younger than 15 s.
    struct Case {
        const char* name;
        double later;
        bool broughtForward;
    } cases[] = {{"Early", 14.8, true}, {"Late", 15.0, false}};
    start();
    for (const auto& c : cases) {
        // The last argument leaves out the executable, so the open below fails while the wish for
        // the front stays.
        const std::string path =
            makeBundle(std::string("/Applications/") + c.name + ".app", std::string("test.") + c.name, false);
        setEntries({path});
        settle();
        model->open(*item(path));
        settle();
        ASSERT_TRUE(model->wantsFront) << c.name;
        // The settle before this one adds to the age of the wish. Even so, 14.8 s leaves the first
        // app within the limit, while 15.0 s puts the second one past it.
        settle(c.later);
        auto app = workspace->addSimulatedApplication(path);
        settle(0.3);
        EXPECT_EQ(app->isActive(), c.broughtForward) << c.name;
        // The wish is used up when it brings an app forward; a wish that came too late is left
        // standing and not consumed.
        EXPECT_EQ(model->wantsFront.has_value(), !c.broughtForward) << c.name;
    }
}

TEST_F(DockModelItemsTests, AnOpenThatFailsEndsTheLaunchAtOnceAndBeeps) {
    // A bundle without an executable: the workspace answers with an error.
    const std::string broken = makeBundle("/Applications/Broken.app", "test.Broken", false);
    setEntries({broken});
    start();
    model->open(*item(broken));
    ASSERT_TRUE(model->launches->contains(broken));
    EXPECT_EQ(beeps, 0);

    // Unlike a successful launch, a failed one is erased outright, so the icon does not go on
    // animating for an app that will not appear.
    settle();                                        // the answer
    EXPECT_FALSE(model->launches->contains(broken)); // removed, not left to finish its cycle
    EXPECT_FALSE(model->transient->contains(broken));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model->lifecycle(*item(broken)), AppLifecycleState::notRunning);
}

TEST_F(DockModelItemsTests, LaunchAnimationFallsBackOnTheOlderSwitch) {
    // A launchAnimation that names a known animation wins over the older switch. Otherwise
    // animateLaunch decides: only a Boolean false gives off, while true, a missing value or
    // another type gives pulse. So "wobble" with false is off, and "wobble" alone is pulse.
    struct Case {
        std::optional<PlistValue> launchAnimation;
        std::optional<PlistValue> animateLaunch;
        LaunchAnimation expected;
    } cases[] = {
        {std::string("bounce"), false, LaunchAnimation::bounce},
        {std::string("wobble"), false, LaunchAnimation::off},
        {std::string("wobble"), std::nullopt, LaunchAnimation::pulse},
        {std::nullopt, false, LaunchAnimation::off},
        {std::nullopt, true, LaunchAnimation::pulse},
        {std::nullopt, std::string("no"), LaunchAnimation::pulse}, // not a Bool
        {std::nullopt, 0, LaunchAnimation::pulse},                 // not a Bool either
    };
    for (const auto& c : cases) {
        // Both keys are cleared first so that a value from the case before cannot leak into one
        // that leaves a key unset.
        defaults->remove("launchAnimation");
        defaults->remove("animateLaunch");
        if (c.launchAnimation)
            defaults->set("launchAnimation", *c.launchAnimation);
        if (c.animateLaunch)
            defaults->set("animateLaunch", *c.animateLaunch);
        EXPECT_EQ(LaunchAnimations::current(), c.expected) << LaunchAnimations::rawValue(c.expected) << " expected";
    }
}

TEST_F(DockModelItemsTests, DimmingHiddenAppsStartsFromTheSettingThenTheMacDock) {
    // The app's own Boolean comes first, then the macOS Dock's showhidden value, then false. A
    // string in the app's own setting counts as unset, so "yes" with a false showhidden gives
    // false.
    struct Case {
        std::optional<PlistValue> own;
        std::optional<bool> macDock;
        bool expected;
    } cases[] = {
        {true, false, true},
        {false, true, false},
        {std::string("yes"), true, true}, // not a Bool: the Mac Dock's choice decides
        {std::string("yes"), false, false},
        {std::nullopt, true, true},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        defaults->remove("dimHiddenApps");
        if (c.own)
            defaults->set("dimHiddenApps", *c.own);
        PreferencesDomains::shared().setValue("com.apple.dock", "showhidden",
                                              c.macDock ? std::optional<PlistValue>(*c.macDock) : std::nullopt);
        EXPECT_EQ(DimHiddenApps::initial(), c.expected);
    }
}

TEST_F(DockModelItemsTests, MinimizeNodsAreRemovedBySecondCheck) {
    const std::string notes = makeApp("Notes");
    start();
    auto running = workspace->addSimulatedApplication(notes);
    settle();
    NotificationCenter::shared().post("Harbex.windowMinimized", {{"pid", std::int32_t(running->processIdentifier())}});
    settle(0.4);
    NotificationCenter::shared().post("Harbex.windowMinimized", {{"pid", std::int32_t(running->processIdentifier())}});
    // Now 1.1 s after the first minimize and 0.7 s after the second. The first check has come due
    // but leaves the entry, because the second minimize renewed it. By 1.6 s the second minimize's
    // own check has removed it.
    settle(0.7);
    EXPECT_TRUE(model->minimizeNods->contains(notes)); // the first check finds a fresh nod
    settle(0.5);
    EXPECT_FALSE(model->minimizeNods->contains(notes));
}

} // namespace harbex::testing
