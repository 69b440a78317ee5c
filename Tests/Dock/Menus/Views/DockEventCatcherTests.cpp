/*
 * Checks how a DockEventCatcher picks the mouse and scroll events it takes, turns scrolling into
 * steps of +1 or -1, and opens a menu through a DockMenuPresenter. Hit testing and paging are
 * driven by tables, while the other tests call the catcher or the Qt conversion directly. No test
 * waits for real time: the scroll tests pass it in as an event timestamp, as the second argument
 * of scroll, or as both. Results come back through onScroll and onActivity, which the tests record
 * in vectors and counters.
 */
#include "Dock/Menus/DockMenus.h"
#include "Dock/Menus/Views/DockEventCatcher.h"
#include "Dock/Menus/Views/DockEventCatcherEvents.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Foundation/MainQueue.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>
#include <vector>

using namespace harbex;
using Event = DockEventCatcher::Event;

namespace {

// The control flag is passed to isHit, opensOnClick and catchesScroll configure the catcher, and
// hit is the expected answer. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits and underscores.
struct HitCase {
    const char* name;
    Event event;
    bool control;
    bool opensOnClick;
    bool catchesScroll;
    bool hit;
};

} // namespace

class DockEventCatcherHitTests : public ::testing::TestWithParam<HitCase> {};

TEST_P(DockEventCatcherHitTests, takesOnlyItsEvents) {
    const auto& c = GetParam();
    DockEventCatcher catcher;
    catcher.opensOnClick = c.opensOnClick;
    // Whether a scroll is taken depends on a handler being set, so this empty one is installed
    // just for the cases that ask for it.
    if (c.catchesScroll)
        catcher.onScroll = [](int) {};
    EXPECT_EQ(catcher.isHit(c.event, c.control), c.hit);
}

// A left press or release needs Control or opensOnClick to be taken, a right one needs neither,
// and a scroll is not helped by opensOnClick. The last case turns all three switches on to show
// that Event::other still falls through.
INSTANTIATE_TEST_SUITE_P(
    Catcher, DockEventCatcherHitTests,
    ::testing::Values(HitCase{"plainClickFallsThrough", Event::leftDown, false, false, false, false},
                      HitCase{"controlClickIsAMenuClick", Event::leftDown, true, false, false, true},
                      HitCase{"controlReleaseToo", Event::leftUp, true, false, false, true},
                      HitCase{"rightDown", Event::rightDown, false, false, false, true},
                      HitCase{"rightUp", Event::rightUp, false, false, false, true},
                      HitCase{"plainClickWhenItOpensOnClick", Event::leftDown, false, true, false, true},
                      HitCase{"plainReleaseWhenItOpensOnClick", Event::leftUp, false, true, false, true},
                      HitCase{"scrollWithoutHandlerFallsThrough", Event::scrollWheel, false, true, false, false},
                      HitCase{"scrollWithHandler", Event::scrollWheel, false, false, true, true},
                      HitCase{"otherEvents", Event::other, true, true, true, false}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

class DockEventCatcherTests : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared before the catcher so that it outlives it: the handler set in SetUp writes here
    // through the captured fixture.
    std::vector<int> steps;
    DockEventCatcher catcher;

    void SetUp() override {
        catcher.onScroll = [this](int step) { steps.push_back(step); };
    }
    void TearDown() override {
        // Deferred deletions go first, so that work they might queue is cleared as well. The main
        // queue is shared by the whole process, and work left in it could run during a later test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainQueue::shared().removeAllWork();
    }
    // Builds a vertical wheel event whose scrollingDeltaY is ten times deltaY, so notch(-1, 0.1)
    // carries -10 at 0.1 s. The precise flag keeps its default.
    static DockEventCatcher::Scroll notch(double deltaY, double at) {
        DockEventCatcher::Scroll scroll;
        scroll.deltaY = deltaY;
        scroll.scrollingDeltaY = deltaY * 10;
        scroll.timestamp = at;
        return scroll;
    }
};

// Paging measures gaps between event timestamps, which is why the second argument can stay 0. A
// locked event still moves the reference point: the one at 0.25 comes 0.25 s after the step but
// 0.15 s after its predecessor, so it stays locked, while 0.5 follows a gap of 0.25 s and steps.
TEST_F(DockEventCatcherTests, pagingWheelNotchesStepOncePerBurst) {
    catcher.horizontalOnly = true;
    int activity = 0;
    catcher.onActivity = [&] { ++activity; };
    catcher.scroll(notch(-1, 0.0), 0);  // ten times 1 reaches the threshold at once
    catcher.scroll(notch(-1, 0.1), 0);  // locked
    catcher.scroll(notch(-1, 0.25), 0); // still within 0.2 s of the previous one
    EXPECT_EQ(steps, std::vector<int>{-1});
    catcher.scroll(notch(-1, 0.5), 0); // a pause re-arms
    EXPECT_EQ(steps, (std::vector<int>{-1, -1}));
    // Events swallowed by the lock count as activity too: four were fed and two of them stepped.
    EXPECT_EQ(activity, 4);
    catcher.scroll(notch(0, 0.9), 0); // nothing to read: dropped before the activity call
    EXPECT_EQ(activity, 4);

    // A fresh catcher starts without the lock and the gathered distance of the first one. Here 5 +
    // 5 reaches the threshold of 10, and the 0.1 s between the halves is too short to discard the
    // first.
    DockEventCatcher halves;
    halves.horizontalOnly = true;
    std::vector<int> halfSteps;
    halves.onScroll = [&](int step) { halfSteps.push_back(step); };
    halves.scroll(notch(0.5, 1.0), 0);
    halves.scroll(notch(0.5, 1.1), 0);
    EXPECT_EQ(halfSteps, std::vector<int>{1});
}

// Without horizontalOnly the interval is measured with the second argument, and the timestamp is
// left unset. The sign is also the reverse of paging: a scrollingDeltaY of -30 gives +1 here,
// while -10 gave -1 there.
TEST_F(DockEventCatcherTests, freeScrollingStepsAtMostOncePerInterval) {
    DockEventCatcher::Scroll fast;
    fast.scrollingDeltaY = -30;
    fast.hasPreciseDeltas = true;
    catcher.scroll(fast, 10.0);
    catcher.scroll(fast, 10.1);
    catcher.scroll(fast, 10.2);
    EXPECT_EQ(steps, std::vector<int>{1});
    catcher.scroll(fast, 10.4); // the gathered distance steps once the interval has passed
    EXPECT_EQ(steps, (std::vector<int>{1, 1}));
    // A wheel line counts 12 points: the third line passes 24.
    DockEventCatcher::Scroll line;
    // Two lines make exactly 24 points and do not step, so the distance has to exceed 24. The
    // third brings it to 36.
    line.scrollingDeltaY = 1;
    catcher.scroll(line, 11.0);
    catcher.scroll(line, 11.1);
    EXPECT_EQ(steps.size(), 2u);
    catcher.scroll(line, 11.2);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, -1}));
}

TEST_F(DockEventCatcherTests, aRightClickOrControlClickOpensTheMenuAtTheView) {
    DockMenuPresenter presenter;
    presenter.visibleFrame = Rect{0, 0, 1440, 900};
    int built = 0;
    // Counting the calls shows that the menu is built on demand: the plain left click must not
    // build one, and each of the two menu clicks builds its own.
    catcher.makeMenu = [&] {
        ++built;
        return DockMenus::separatorMenu("separator:1", DockMenuContext{});
    };
    catcher.placement = DockPlacement::bottom;
    const Rect anchor{700, 830, 20, 60};
    EXPECT_FALSE(catcher.mouseDown(Event::leftDown, false, anchor, presenter));
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(catcher.mouseDown(Event::leftDown, true, anchor, presenter));
    EXPECT_TRUE(presenter.isOpen.get());
    EXPECT_TRUE(catcher.mouseDown(Event::rightDown, false, anchor, presenter)); // replaces the open one
    EXPECT_EQ(built, 2);
    EXPECT_EQ(presenter.openLevels(), 1);
    // With no items to show, mouseDown reports the click as not taken, even though it is a right
    // click.
    catcher.makeMenu = [] { return DockMenu{}; };
    EXPECT_FALSE(catcher.mouseDown(Event::rightDown, false, anchor, presenter));
}

TEST(DockEventCatcherInputTests, readsTheButtonAndTheControlKey) {
    const QPointF at(5, 5);
    QMouseEvent right(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(catcherInput(right).event, Event::rightDown);
    QMouseEvent controlClick(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    const CatcherInput input = catcherInput(controlClick);
    EXPECT_EQ(input.event, Event::leftDown);
    EXPECT_TRUE(input.controlHeld);
    EXPECT_TRUE(DockEventCatcher::isMenuClick(input.event, input.controlHeld));
    // On a release Qt no longer lists the button among those held, so the conversion has to look
    // at the button that caused the event.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(catcherInput(release).event, Event::leftUp);
    QMouseEvent middle(QEvent::MouseButtonPress, at, at, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    EXPECT_EQ(catcherInput(middle).event, Event::other);
}

namespace {

// One event of a sequence as a view reports it, `at` seconds from the start.
struct Fed {
    double at;
    double dx, dy; // points; positive towards the content's end (down, right)
    ui::ScrollPhase phase = ui::ScrollPhase::none;
    bool precise = false;
};

struct PagingCase {
    const char* name;
    std::vector<Fed> events;
    std::vector<int> steps;
    int activity; // usable events, momentum included
};

// One notch is enough for a page step by itself, so the cases below use fractions of it to stay
// under the threshold.
constexpr double notchDown = pointsPerNotch;
constexpr auto began = ui::ScrollPhase::began;
constexpr auto changed = ui::ScrollPhase::changed;
constexpr auto ended = ui::ScrollPhase::ended;
constexpr auto momentum = ui::ScrollPhase::momentum;

// A trackpad swipe of `count` moves of `dy` points, 1/60 s apart, from `at`.
std::vector<Fed> swipe(double at, double dy, int count) {
    // The began and ended events carry no movement and are not counted as activity, so a swipe of
    // 3 moves expects 3. The began event still matters, because it is what unlocks paging for a
    // new swipe.
    std::vector<Fed> events{{at, 0, 0, began, true}};
    for (int i = 1; i <= count; ++i)
        events.push_back({at + i / 60.0, 0, dy, changed, true});
    events.push_back({at + (count + 1) / 60.0, 0, 0, ended, true});
    return events;
}

// Times are not shifted, so the second sequence must already start after the first. For example,
// swipe(0, -40, 4) ends at 5/60, about 0.083 s, and the next one begins at 0.15.
std::vector<Fed> joined(std::vector<Fed> a, const std::vector<Fed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class DockEventCatcherPagingTests : public ::testing::TestWithParam<PagingCase> {
protected:
    void TearDown() override { MainQueue::shared().removeAllWork(); }
};

// The paging mode, fed through the view's scroll events: a wheel steps once
// its gathered lines reach 10 (each counting ten), a swipe once its points
// reach 110; after a step it stays locked until a quiet gap (0.2 s for a wheel,
// 0.35 s for a swipe) or a new swipe; momentum never steps; up and left are +1.
TEST_P(DockEventCatcherPagingTests, turnsScrollingIntoSinglePageSteps) {
    const auto& c = GetParam();
    DockEventCatcher catcher;
    catcher.horizontalOnly = true;
    std::vector<int> steps;
    int activity = 0;
    catcher.onScroll = [&](int step) { steps.push_back(step); };
    catcher.onActivity = [&] { ++activity; };
    // The same time serves as timestamp and as current time. The call must return true even for
    // events that are dropped without activity or held back by the lock.
    for (const Fed& fed : c.events)
        EXPECT_TRUE(catcher.scroll(catcherScroll(ui::ScrollEvent{fed.dx, fed.dy, fed.phase, fed.precise}, 100 + fed.at),
                                   100 + fed.at));
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(activity, c.activity);
}

// In the turning-back case 60 + 40 gathers 100 points, short of 110; the reversal discards them,
// and -30 - 90 = -120 then steps +1. Had the 100 been kept, the sum would be -20 and nothing would
// step. In the momentum case after a swipe, the last event comes 0.44 s after the previous one,
// longer than the quiet gap, and still must not step. When both axes move equally the vertical one
// wins; otherwise the larger does, as the tilt with a quarter notch down shows.
INSTANTIATE_TEST_SUITE_P(
    Catcher, DockEventCatcherPagingTests,
    ::testing::Values(
        PagingCase{"aNotchDownStepsBackAtOnce", {{0, 0, notchDown}}, {-1}, 1},
        PagingCase{"aNotchUpStepsOn", {{0, 0, -notchDown}}, {1}, 1},
        PagingCase{"aBurstOfNotchesStepsOnce", {{0, 0, notchDown}, {0.1, 0, notchDown}, {0.25, 0, notchDown}}, {-1}, 3},
        PagingCase{"aPauseOfMoreThanAFifthRearms",
                   {{0, 0, notchDown}, {0.1, 0, notchDown}, {0.35, 0, notchDown}},
                   {-1, -1},
                   3},
        PagingCase{"twoHalfNotchesAddUpToAStep", {{0, 0, notchDown / 2}, {0.1, 0, notchDown / 2}}, {-1}, 2},
        PagingCase{"aQuietGapForgetsAHalfNotch", {{0, 0, notchDown / 2}, {0.3, 0, notchDown / 4}}, {}, 2},
        PagingCase{"aTiltToTheRightStepsLikeDown", {{0, notchDown, notchDown / 4}}, {-1}, 1},
        PagingCase{"aTiltToTheLeftStepsLikeUp", {{0, -notchDown, 0}}, {1}, 1},
        PagingCase{"aDiagonalCountsAsVertical", {{0, notchDown, -notchDown}}, {1}, 1},
        PagingCase{"nothingToReadIsDropped", {{0, 0, 0}, {0.1, 0, 0, changed, true}}, {}, 0},
        PagingCase{"pointsWithoutAPhaseReadAsTenthsOfALine",
                   {{0, 0, 6, ui::ScrollPhase::none, true}, {0.05, 0, 6, ui::ScrollPhase::none, true}},
                   {-1},
                   2},
        PagingCase{"aSwipeShortOf110PointsDoesNotStep", swipe(0, 30, 3), {}, 3},
        PagingCase{"aLongerSwipeStepsOnceOnly", swipe(0, 30, 10), {-1}, 10},
        PagingCase{"aNewSwipeRightAfterStepsAgain", joined(swipe(0, -40, 4), swipe(0.15, -40, 4)), {1, 1}, 8},
        PagingCase{"turningBackStartsAfreshFromTheNewDirection",
                   {{0, 0, 0, began, true},
                    {0.02, 0, 60, changed, true},
                    {0.04, 0, 40, changed, true},
                    {0.06, 0, -30, changed, true},
                    {0.08, 0, -90, changed, true}},
                   {1},
                   4},
        PagingCase{"momentumNeverSteps",
                   {{0, 0, 200, momentum, true}, {0.02, 0, 200, momentum, true}, {0.04, 0, 200, momentum, true}},
                   {},
                   3},
        PagingCase{"momentumAfterASwipeStaysLocked",
                   joined(swipe(0, 60, 2), {{0.06, 0, 150, momentum, true}, {0.5, 0, 150, momentum, true}}),
                   {-1},
                   4}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return std::string(info.param.name); });
