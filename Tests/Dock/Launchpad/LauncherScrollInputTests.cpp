/*
 * Tests the timing rules behind launcher scrolling, with times passed in as plain seconds so that
 * nothing waits on a real clock. Wheel events feed a tracker that remembers whether fingers are
 * down and when input last came, and the snap check reads that tracker. A separate stepper turns
 * wheel notches into column steps, and the scroll state decides whether a hover start counts.
 */
#include "Dock/Launchpad/LauncherScrollInput.h"

#include <gtest/gtest.h>

using namespace harbex;
using Phase = LauncherWheelEvent::Phase;

TEST(LauncherScrollInput, TheWatcherRecordsFingersAndReportsEachRelease) {
    struct Case {
        Phase phase;
        bool momentum;
        bool fingersAfter;
        bool releases;
    };
    // The cases run in order on one tracker, so each depends on the one before. Events with phase
    // none leave the finger state as it was, with or without momentum. Cancelled reports a release
    // although the fingers were already up, so the report follows the phase and not a change of
    // state.
    const Case cases[] = {
        {Phase::began, false, true, false},     {Phase::changed, false, true, false},
        {Phase::mayBegin, false, true, false},  {Phase::none, true, true, false},
        {Phase::ended, false, false, true},     {Phase::none, false, false, false},
        {Phase::cancelled, false, false, true},
    };
    ScrollTracker tracker;
    double now = 100;
    for (const auto& c : cases) {
        now += 0.01;
        LauncherWheelEvent event;
        event.phase = c.phase;
        event.momentum = c.momentum;
        event.precise = true;
        EXPECT_EQ(LauncherScrollInput::watch(tracker, event, now), c.releases) << int(c.phase);
        EXPECT_EQ(tracker.fingersDown, c.fingersAfter) << int(c.phase);
        EXPECT_DOUBLE_EQ(tracker.lastInput, now) << "every event counts as input";
    }
    LauncherWheelEvent elsewhere;
    elsewhere.inLauncherWindow = false;
    elsewhere.phase = Phase::began;
    EXPECT_FALSE(LauncherScrollInput::watch(tracker, elsewhere, now + 1));
    EXPECT_DOUBLE_EQ(tracker.lastInput, now) << "another window's wheel is not ours";
}

TEST(LauncherScrollInput, ThePlainWheelStepsColumnsOnlyOverTheGridWhilePagingSideways) {
    PageScrollStepper stepper;
    LauncherWheelEvent notch;
    notch.scrollingDeltaY = -1;
    EXPECT_EQ(LauncherScrollInput::sideways(stepper, false, notch, 1), LauncherScrollInput::Sideways{})
        << "vertical paging scrolls natively";
    LauncherWheelEvent trackpad = notch;
    trackpad.precise = true;
    EXPECT_EQ(LauncherScrollInput::sideways(stepper, true, trackpad, 1), LauncherScrollInput::Sideways{});
    LauncherWheelEvent outside = notch;
    outside.overGrid = false;
    EXPECT_EQ(LauncherScrollInput::sideways(stepper, true, outside, 1), LauncherScrollInput::Sideways{});

    // A continuous spin: one column at once, then at most one per 0.6 s while the gaps stay under 0.22 s.
    std::vector<int> steps;
    // Thirteen notches from 2.0 to 3.2 give steps at about 2.0, 2.6 and 3.2. The others are
    // consumed without a step, and the bound of 3.25 leaves room for rounding in the added 0.1s.
    for (double t = 2; t < 3.25; t += 0.1) {
        const auto outcome = LauncherScrollInput::sideways(stepper, true, notch, t);
        EXPECT_TRUE(outcome.consumed);
        if (outcome.step)
            steps.push_back(*outcome.step);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1}));
    LauncherWheelEvent back = notch;
    back.scrollingDeltaY = 1;
    // Time 4 is 0.8 s after the last notch, past the 0.22 s gap, so it steps at once. A positive
    // delta goes back one column, a negative one forward.
    EXPECT_EQ(LauncherScrollInput::sideways(stepper, true, back, 4).step, -1) << "a new burst after a pause";
}

TEST(LauncherScrollInput, ASnapCheckWaitsForLiftedFingersQuietWheelsAndAnIdleGrid) {
    ScrollTracker tracker;
    tracker.lastInput = 10;
    EXPECT_FALSE(LauncherScrollInput::snapCheckPasses(tracker, false, 10.11));
    // The quiet time needed lies between 0.11 and 0.125 s after the last input. A moving grid or
    // resting fingers block the check however long the wheel has been quiet.
    EXPECT_TRUE(LauncherScrollInput::snapCheckPasses(tracker, false, 10.125));
    EXPECT_FALSE(LauncherScrollInput::snapCheckPasses(tracker, true, 11));
    tracker.fingersDown = true;
    EXPECT_FALSE(LauncherScrollInput::snapCheckPasses(tracker, false, 11));
}

TEST(LauncherScrollState, HoverStartsAreIgnoredForASecondAfterAScrollChangeWhileScrolling) {
    LauncherScrollState state;
    EXPECT_FALSE(state.ignoresHoverStart(0)) << "before any scroll, hover works at once";
    state.phaseChanged(true, 50);
    EXPECT_TRUE(state.ignoresHoverStart(50.5));
    // A moved offset restarts the second: 51.5 is 0.6 s later and still ignored, while 51.9 is a
    // full second later and counts.
    state.offsetChanged(50.9);
    EXPECT_TRUE(state.ignoresHoverStart(51.5));
    EXPECT_FALSE(state.ignoresHoverStart(51.9));
    state.phaseChanged(false, 52);
    EXPECT_FALSE(state.ignoresHoverStart(52.1)) << "an idle grid";
}
