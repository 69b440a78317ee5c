#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace harbex;

TEST(ManualClock, RunsPostsAndDelaysInDueOrderIncludingWorkPostedWhileRunning) {
    ManualClock clock;
    auto& queue = MainQueue::shared();
    const Date start = clock.now();
    std::vector<std::string> ran;

    queue.postAfter(2, [&] { ran.push_back("two@" + std::to_string(int(clock.now() - start))); });
    queue.postAfter(1, [&] {
        ran.push_back("one");
        queue.post([&] { ran.push_back("posted-by-one"); });
        queue.postAfter(0.5, [&] { ran.push_back("one-and-a-half@" + std::to_string(clock.now() - start)); });
    });
    queue.post([&] { ran.push_back("first"); });
    queue.post([&] { ran.push_back("second"); });

    EXPECT_TRUE(ran.empty()) << "nothing runs before the clock is driven";
    clock.advance(0.99);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    clock.advance(1.01);
    EXPECT_EQ(
        ran, (std::vector<std::string>{"first", "second", "one", "posted-by-one", "one-and-a-half@1.500000", "two@2"}));
    EXPECT_DOUBLE_EQ(clock.now() - start, 2.0);
}

TEST(ManualClock, RepeatingTimerFiresEveryIntervalAndStopsWithItsTimer) {
    ManualClock clock;
    int fires = 0;
    {
        Timer timer = MainQueue::shared().scheduleRepeating(2.0, 0.5, [&] { ++fires; });
        EXPECT_DOUBLE_EQ(timer.tolerance(), 0.5);
        clock.advance(1.9);
        EXPECT_EQ(fires, 0);
        clock.advance(8.1); // t = 10: fires at 2, 4, 6, 8, 10
        EXPECT_EQ(fires, 5);
    }
    clock.advance(10);
    EXPECT_EQ(fires, 5) << "a destroyed timer never fires again";
}

TEST(ManualClock, TimerMayInvalidateItselfAndCancelledWorkNeverRuns) {
    ManualClock clock;
    int fires = 0;
    Timer timer;
    timer = MainQueue::shared().scheduleRepeating(1, 0, [&] {
        if (++fires == 3)
            timer.invalidate();
    });
    bool cancelledRan = false;
    TaskHandle handle = MainQueue::shared().postAfter(1, [&] { cancelledRan = true; });
    EXPECT_TRUE(handle.isPending());
    handle.cancel();
    EXPECT_FALSE(handle.isPending());
    clock.advance(10);
    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(cancelledRan);
}

TEST(ManualClock, RunUntilPicksUpWorkPostedFromOtherThreads) {
    ManualClock clock;
    SerialQueue queue("Harbex.test");
    std::vector<int> results;
    for (int i = 0; i < 5; ++i)
        queue.asyncThenMain([i] { return i * i; },
                            [&](int value) {
                                EXPECT_TRUE(MainQueue::shared().isMainThread());
                                results.push_back(value);
                            });
    ASSERT_TRUE(clock.runUntil([&] { return results.size() == 5; }));
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16}));
}

TEST(SerialQueue, RunsWorkInOrderOffTheMainThread) {
    SerialQueue queue("Harbex.order");
    std::vector<int> order;
    bool offMain = true;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            offMain = offMain && queue.isCurrent();
        });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(offMain);
}

// With no idle time its thread ends whenever the queue runs dry, so each burst
// below may start a new one: work still runs once each, in order, on the queue.
TEST(SerialQueue, AThreadThatEndedWhenIdleIsReplacedWithoutLosingOrReorderingWork) {
    std::vector<int> order;
    bool onQueue = true;
    {
        SerialQueue queue("Harbex.idle", 0);
        for (int burst = 0; burst < 50; ++burst) {
            for (int i = 0; i < 4; ++i)
                queue.async([&, value = burst * 4 + i] {
                    order.push_back(value);
                    onQueue = onQueue && queue.isCurrent();
                });
            if (burst % 2 == 0)
                queue.sync([] {});
            else
                std::this_thread::yield();
            EXPECT_FALSE(queue.isCurrent());
        }
        queue.async([&] { order.push_back(-1); }); // left to the destructor
    }
    ASSERT_EQ(order.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(order.back(), -1);
    EXPECT_TRUE(onQueue);
}

TEST(MainQueue, RealLoopRunsDelayedWorkAndStops) {
    auto& queue = MainQueue::shared();
    std::vector<int> ran;
    queue.postAfter(0.02, [&] { ran.push_back(2); });
    queue.post([&] { ran.push_back(1); });
    queue.run([&] { return ran.size() == 2; });
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(MainQueue, StopAskedForBeforeTheLoopStartsEndsItAfterDueWork) {
    auto& queue = MainQueue::shared();
    bool ran = false;
    queue.post([&] { ran = true; });
    queue.stop();
    queue.run();
    EXPECT_TRUE(ran);
    queue.post([&] { queue.stop(); });
    queue.run(); // the earlier stop was used up; this one ends the second loop
    SUCCEED();
}

TEST(ManualClock, RunUntilNoticesAConditionChangedOnAnotherThreadWithoutAnyPost) {
    ManualClock clock;
    std::atomic<bool> done{false};
    std::thread worker([&] { done = true; });
    EXPECT_TRUE(clock.runUntil([&] { return done.load(); }, 5));
    worker.join();
}

// A fire with a tolerance lands on a whole multiple of its step when that is
// within its slip; too far from one, it slips as far toward it as it may, onto
// work already waiting on the way. It is never early, and without a tolerance it
// keeps its own time.
TEST(MainQueue, FiresWithAToleranceSlipTowardWholeStepsOfTheClock) {
    struct Case {
        double phase;     // of the clock within its second when the timer is made
        double tolerance; // of a one-second timer
        double waiting;   // seconds from the start of that second of other work waiting, or 0
        double timerDue;  // seconds from the start of that second of the timer's first fire
    };
    const Case cases[] = {
        {0.85, 0.2, 0, 2.0},    // the next whole second is within reach
        {0.85, 0.2, 1.9, 2.0},  // ... and is taken over waiting work
        {0.3, 0.2, 0, 1.5},     // out of reach: the whole slip toward it
        {0.3, 0.2, 1.45, 1.45}, // ... onto waiting work on the way
        {0.3, 0.2, 1.6, 1.5},   // waiting work beyond the slip is not joined
        {0.3, 0.2, 1.2, 1.5},   // nor work before the fire (it would be early)
        {0.3, 0, 1.35, 1.3},    // no tolerance: on the dot
    };
    for (const Case& c : cases) {
        const double second = 1797811200.0;
        ManualClock clock(Date(second + c.phase));
        clock.coalesceWakeUps();
        auto& queue = MainQueue::shared();
        TaskHandle waiting;
        if (c.waiting > 0)
            waiting = queue.postAfter(c.waiting - c.phase, [] {});
        Timer timer = queue.scheduleRepeating(1, c.tolerance, [] {});
        waiting.cancel();
        EXPECT_EQ(queue.runDueTasks(), 0u); // drops the cancelled work: what is left is the timer
        const auto wake = queue.nextDueDate();
        ASSERT_TRUE(wake);
        EXPECT_NEAR(wake->secondsSince1970 - second, c.timerDue, 1e-6)
            << "phase " << c.phase << ", tolerance " << c.tolerance << ", waiting " << c.waiting;
    }
}

// Timers made at different moments, with steps that divide one another, come to
// share their wake-ups within a few fires, each fire within its tolerance.
TEST(MainQueue, TimersMadeApartComeToShareWakeUps) {
    const double start = 1797811200.0;
    ManualClock clock(Date(start + 0.05));
    clock.coalesceWakeUps();
    auto& queue = MainQueue::shared();
    struct Fires {
        double interval, tolerance;
        std::vector<double> at;
        Timer timer;
    };
    std::vector<std::unique_ptr<Fires>> timers;
    auto add = [&](double interval, double tolerance) {
        auto fires = std::make_unique<Fires>(Fires{interval, tolerance, {}, {}});
        Fires* f = fires.get();
        f->timer = queue.scheduleRepeating(interval, tolerance,
                                           [f, &queue] { f->at.push_back(queue.now().secondsSince1970); });
        timers.push_back(std::move(fires));
    };
    add(0.5, 0.1);
    clock.advance(0.3);
    add(1, 0.25);
    clock.advance(0.4);
    add(2, 0.5);
    clock.advance(20);

    std::set<double> wakes;
    for (const auto& f : timers) {
        ASSERT_GE(f->at.size(), 8u);
        for (std::size_t i = 1; i < f->at.size(); ++i) {
            const double gap = f->at[i] - f->at[i - 1];
            EXPECT_GE(gap, f->interval - 1e-9);
            EXPECT_LE(gap, f->interval + f->tolerance + 1e-9);
        }
        // From the sixth fire on, each falls on a whole multiple of its interval
        // (of a second, for the longer one).
        for (std::size_t i = 5; i < f->at.size(); ++i) {
            const double steps = (f->at[i] - start) / std::min(f->interval, 1.0);
            EXPECT_NEAR(steps, std::round(steps), 1e-6) << "interval " << f->interval << ", fire " << i;
        }
        for (std::size_t i = 5; i < f->at.size(); ++i)
            wakes.insert(f->at[i]);
    }
    // Late in the run the three timers wake the loop only on the half seconds.
    for (double wake : wakes) {
        const double halves = (wake - start) * 2;
        EXPECT_NEAR(halves, std::round(halves), 1e-6);
    }
}

// The wake-up handler is called at each post; one that sets another while it runs
// finishes with what it holds, the next post calls the new one, and none calls nothing.
TEST(MainQueue, AWakeUpHandlerReplacedWhileItRunsFinishesAndTheNewOneIsCalledNext) {
    ManualClock clock;
    auto& queue = MainQueue::shared();
    std::vector<std::string> heard;
    auto label = std::make_shared<std::string>("first");
    queue.setWakeUpHandler([&heard, &queue, label] {
        queue.setWakeUpHandler([&heard] { heard.push_back("second"); });
        heard.push_back(*label);
    });
    label.reset();
    queue.post([] {});
    queue.post([] {});
    queue.setWakeUpHandler(nullptr);
    queue.post([] {});
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    queue.removeAllWork();
}
