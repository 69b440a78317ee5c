#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>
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

// A repeating timer with a tolerance joins work already waiting within its slip,
// so that the real loop wakes once for both; it never fires early, and without a
// tolerance (or with nothing near) it keeps its own time.
TEST(MainQueue, RealLoopTimersJoinWaitingWorkWithinTheirTolerance) {
    struct Case {
        double waiting;   // seconds from now of work already waiting (gone again before the look)
        double tolerance; // of a timer that first falls due in 1 s
        double timerDue;  // seconds from now of the timer's fire
    };
    for (const Case& c : {Case{1.15, 0.2, 1.15}, Case{1.3, 0.2, 1.0}, Case{1.15, 0, 1.0}, Case{0.9, 0.2, 1.0}}) {
        auto& queue = MainQueue::shared();
        queue.removeAllWork();
        const Date start = queue.now();
        TaskHandle waiting = queue.postAfter(c.waiting, [] {});
        Timer timer = queue.scheduleRepeating(1, c.tolerance, [] {});
        // With the waiting work cancelled and dropped, what is left is the timer.
        waiting.cancel();
        EXPECT_EQ(queue.runDueTasks(), 0u);
        const auto wake = queue.nextDueDate();
        ASSERT_TRUE(wake);
        // Real time passes between the calls: microseconds, well inside the margin.
        EXPECT_NEAR(*wake - start, c.timerDue, 0.02) << c.waiting << " s, tolerance " << c.tolerance;
        queue.removeAllWork();
    }
}
