/*
 * Pins down the number work behind the launcher's paging with plain values, without a window or a
 * real clock. A raw scroll event is first reduced to one signed amount, which PagingScroll adds up
 * until it answers with a single step of 1 or -1. PageScrollStepper does a similar job for a wheel
 * that keeps turning. LauncherGrid then turns offsets and areas into snap targets, cell sizes and
 * origins. Times are passed in by the caller in seconds, so the order and spacing of the feed
 * calls is part of each expectation.
 */
#include "Dock/Launchpad/LauncherGrid.h"
#include "Dock/Launchpad/PagingScroll.h"

#include <gtest/gtest.h>

using namespace harbex;
using PagingPhase = PagingScroll::Phase;

TEST(ScrollInterpretation, ReducesAnEventToItsDominantAxis) {
    using R = ScrollInterpretation::Result;
    // The sign flips, so a scroll of -1 becomes a step forward of 1. The line delta of -1 also
    // wins over the -10 beside it, which by the tenth rule would give 1 as well.
    EXPECT_EQ(ScrollInterpretation::interpret(0, -1, 0, -10, false), (R{1, false}));
    EXPECT_EQ(ScrollInterpretation::interpret(0, 0, 0, 0, false), std::nullopt);
    // Vertical is favoured: 30 against 25 still counts as vertical, while 40 against 25 on the
    // next line is sideways enough to win.
    EXPECT_EQ(ScrollInterpretation::interpret(0, 0, 30, 25, true), (R{-25, true}));
    EXPECT_EQ(ScrollInterpretation::interpret(0, 0, 40, 25, true), (R{-40, true}));
    // Without line deltas a wheel's scrolling deltas count a tenth.
    EXPECT_EQ(ScrollInterpretation::interpret(0, 0, 0, -20, false), (R{2, false}));
    // NaN compares false with everything, so it has to be turned away here before it can reach a
    // running total.
    EXPECT_EQ(ScrollInterpretation::interpret(0, std::nan(""), 0, 0, false), std::nullopt);
}

TEST(PagingScroll, ASwipeStepsOnceAtTheThresholdAndSwallowsTheRest) {
    PagingScroll scroll;
    EXPECT_EQ(scroll.feed(40, PagingPhase::began, false, true, 0.00), std::nullopt);
    EXPECT_EQ(scroll.feed(40, PagingPhase::changed, false, true, 0.02), std::nullopt);
    // 40 + 40 + 40 reaches 120, the amount that makes a precise swipe step.
    EXPECT_EQ(scroll.feed(40, PagingPhase::changed, false, true, 0.04), 1);
    EXPECT_EQ(scroll.feed(200, PagingPhase::changed, false, true, 0.06), std::nullopt);
    EXPECT_EQ(scroll.feed(200, PagingPhase::none, true, true, 0.08), std::nullopt); // momentum
    // Without a new began, only a pause over 0.35 s re-arms.
    EXPECT_EQ(scroll.feed(200, PagingPhase::changed, false, true, 0.40), std::nullopt);
    // The pause runs from the last event, not from the last step. At 0.40 the step at 0.04 is
    // already 0.36 s old, yet nothing happens because events came in between; 0.76 is 0.36 s after
    // the event at 0.40.
    EXPECT_EQ(scroll.feed(200, PagingPhase::changed, false, true, 0.76), 1);
    // A new swipe can step at once.
    EXPECT_EQ(scroll.feed(-120, PagingPhase::began, false, true, 0.78), -1);
}

TEST(PagingScroll, MomentumNeverStepsEvenWhenArmed) {
    PagingScroll scroll;
    EXPECT_EQ(scroll.feed(500, PagingPhase::none, true, true, 0), std::nullopt);
    EXPECT_EQ(scroll.accumulated, 0);
}

TEST(PagingScroll, WheelNotchesStepAtOnceAndRearmAfterAPause) {
    PagingScroll scroll;
    EXPECT_EQ(scroll.feed(1, PagingPhase::none, false, false, 0.0), 1);
    EXPECT_EQ(scroll.feed(1, PagingPhase::none, false, false, 0.1), std::nullopt);
    // A wheel needs a shorter pause than a swipe: 0.25 s after the swallowed notch at 0.1 is
    // enough.
    EXPECT_EQ(scroll.feed(1, PagingPhase::none, false, false, 0.35), 1);
    EXPECT_EQ(scroll.feed(-1, PagingPhase::none, false, false, 0.6), -1);
}

TEST(PagingScroll, TurningBackStartsAfreshFromTheNewDirection) {
    PagingScroll scroll;
    EXPECT_EQ(scroll.feed(60, PagingPhase::began, false, true, 0), std::nullopt);
    EXPECT_EQ(scroll.feed(-50, PagingPhase::changed, false, true, 0.01), std::nullopt);
    // The 60 gathered the other way is dropped rather than offset, so the total is -50 and not 10.
    // The next -70 then makes -120 and steps.
    EXPECT_DOUBLE_EQ(scroll.accumulated, -50);
    EXPECT_EQ(scroll.feed(-70, PagingPhase::changed, false, true, 0.02), -1);
    PagingScroll noise;
    // A delta as small as 0.3 is not added at all, so jitter cannot build up to a step.
    EXPECT_EQ(noise.feed(0.3, PagingPhase::changed, false, true, 0), std::nullopt);
    EXPECT_DOUBLE_EQ(noise.accumulated, 0);
}

TEST(LauncherGrid, SnapsBackOnOrByDirection) {
    struct Case {
        double steps, direction, expected;
    };
    // Close to a line the nearest one wins whatever the direction: 2.05 goes back to 2 even when
    // moving forward. Midway, at 2.5, the direction decides between 3 and 2.
    for (const Case& c : {Case{2.05, 1, 2}, Case{2.95, -1, 3}, Case{2.5, 1, 3}, Case{2.5, -1, 2}}) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(LauncherGrid::snapIndex(c.steps * 100, 100, c.direction), c.expected);
        EXPECT_EQ(LauncherGrid::snapTarget(c.steps * 100, 100, 10'000, c.direction), c.expected * 100);
    }
    // Content that fits: everything ends at 0, and within half a point nothing moves.
    EXPECT_EQ(LauncherGrid::snapTarget(40, 100, 0, 1), 0);
    EXPECT_EQ(LauncherGrid::snapTarget(0.4, 100, 0, 1), std::nullopt);
    // A step of 0 has no lines to snap to and must not be divided by.
    EXPECT_EQ(LauncherGrid::snapTarget(50, 0, 500, 1), std::nullopt);
}

TEST(LauncherGrid, StepsStopAtTheEnds) {
    EXPECT_DOUBLE_EQ(LauncherGrid::moveTarget(0, 100, -1, 500), 0);
    EXPECT_DOUBLE_EQ(LauncherGrid::moveTarget(149, 100, 1, 500), 200);
    EXPECT_DOUBLE_EQ(LauncherGrid::moveTarget(450, 100, 1, 480), 480);
}

TEST(LauncherGrid, CellsFillTheAreaAndNoColumnsGiveOneWideColumn) {
    const auto s = LauncherGrid::shape({1000, 500}, 10, 4, false, false, 7, {10, 17});
    EXPECT_EQ(s.columns, 10);
    // The width loses 12 for the margin, 10 on each side and nine gaps of 7. The height loses its
    // 17 once and three gaps of 7.
    EXPECT_DOUBLE_EQ(s.cell.width, (1000 - 12 - 20 - 63) / 10.0);
    EXPECT_DOUBLE_EQ(s.cell.height, (500 - 17 - 21) / 4.0);
    EXPECT_DOUBLE_EQ(s.step, 7 + s.cell.height);
    // With both flags on there are two more columns and one more row, and the step follows the
    // cell's width instead of its height.
    const auto compact = LauncherGrid::shape({1000, 500}, 10, 4, true, true, 7, {0, 0});
    EXPECT_EQ(compact.columns, 12);
    EXPECT_EQ(compact.rows, 5);
    EXPECT_DOUBLE_EQ(compact.step, 7 + compact.cell.width);
    const auto none = LauncherGrid::shape({500, 300}, 0, 0, false, false, 6, {0, 0});
    EXPECT_EQ(none.columns, 1);
    EXPECT_EQ(none.rows, 1);
    EXPECT_DOUBLE_EQ(none.cell.width, 488);
    // Even with the two extra columns, -2 comes to 0 and is raised to 1, which keeps the cell
    // width from being divided by zero.
    EXPECT_EQ(LauncherGrid::shape({500, 300}, -2, 3, true, false, 6, {0, 0}).columns, 1);
}

TEST(LauncherGrid, LayoutFillsRowsOrColumnsAndAlwaysHasOneLine) {
    LauncherGrid::Layout vertical{4, 2, true, {10, 20}, 1};
    // Nine items at four to a row need three rows and the two gaps between them: 62.
    EXPECT_DOUBLE_EQ(vertical.size(9).height, 20 * 3 + 2);
    EXPECT_DOUBLE_EQ(vertical.size(0).height, 20);
    LauncherGrid::Layout horizontal{2, 4, false, {10, 20}, 1};
    EXPECT_DOUBLE_EQ(horizontal.size(9).width, 10 * 3 + 2);
    // Sideways, items run down each column of four first, so item 8 opens the third column at 2 *
    // (10 + 1) = 22.
    EXPECT_DOUBLE_EQ(horizontal.origin(8).x, 22);
    EXPECT_DOUBLE_EQ(horizontal.origin(8).y, 0);
    EXPECT_DOUBLE_EQ(vertical.origin(5).x, 11);
    EXPECT_DOUBLE_EQ(vertical.origin(5).y, 21);
}

TEST(LauncherGrid, TileIconsNeverFallBelowTwentyFour) {
    // The flag takes the icon to 72 percent of its size: 80 * 0.72 = 57.6.
    EXPECT_DOUBLE_EQ(LauncherGrid::tileIconSize(80, {200, 200}, true), 57.6);
    EXPECT_DOUBLE_EQ(LauncherGrid::tileIconSize(80, {20, 30}, false), 24);
    EXPECT_DOUBLE_EQ(LauncherGrid::hoverGrowth(80, 80), 0.1);
    EXPECT_DOUBLE_EQ(LauncherGrid::hoverGrowth(3, 0.5), 2);
}

TEST(PageScrollStepper, OneStepAtOnceThenOnePerSixTenthsWhileTheWheelTurns) {
    PageScrollStepper stepper;
    EXPECT_EQ(stepper.feed(-1, 0.0), 1);
    EXPECT_EQ(stepper.feed(-1, 0.1), std::nullopt);
    EXPECT_EQ(stepper.feed(-1, 0.3), std::nullopt);
    EXPECT_EQ(stepper.feed(-1, 0.5), std::nullopt);
    // The events lie at most 0.2 s apart, so they are one burst, and the second step has to wait
    // until 0.6 s have passed since the first at 0.0.
    EXPECT_EQ(stepper.feed(-1, 0.61), 1);
    // A gap over 0.22 s starts a new burst that steps at once.
    EXPECT_EQ(stepper.feed(1, 0.9), -1);
}
