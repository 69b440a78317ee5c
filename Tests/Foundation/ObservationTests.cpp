/*
 * Checks how a change reaches whoever watches for it, from a bare Signal through Published values
 * and streams to tracked reads and named notifications. Connecting gives back a Subscription, and
 * the observer is heard only while that object is alive and not cancelled, which is why tests keep
 * it in a local even when they do not use it again. Callbacks append to a list or raise a counter,
 * so order and number can be compared exactly. Where delivery waits, for the debounce and the main
 * queue, a ManualClock is made first and nothing arrives until it is driven.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/ObservationTracking.h"
#include "Foundation/Published.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace harbex;

TEST(Published, WillChangeIsHeardBeforeTheValueChangesAndDidChangeAfter) {
    Published<int> count{1};
    std::vector<std::string> heard;
    auto will = count.observeWillChange([&](const int& next) {
        heard.push_back("will " + std::to_string(next) + " stored " + std::to_string(count.get()));
    });
    auto did = count.observeDidChange([&](const int& now) {
        heard.push_back("did " + std::to_string(now) + " stored " + std::to_string(count.get()));
    });
    count = 2;
    // The new value has to be worked out before it is stored: 2 + 5 is announced as 7 while 2 can
    // still be read.
    count.modify([](int& value) { value += 5; });
    EXPECT_EQ(heard,
              (std::vector<std::string>{"will 2 stored 1", "did 2 stored 2", "will 7 stored 2", "did 7 stored 7"}));
}

TEST(Published, StreamGivesCurrentValueThenNewOnesAndEndsWithItsSubscription) {
    Published<std::string> name{"a"};
    std::vector<std::string> seen;
    {
        auto subscription = name.stream().sink([&](const std::string& value) { seen.push_back(value); });
        name = "b";
    }
    name = "c";
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(Stream, DropFirstRemoveDuplicatesAndMapCompose) {
    Published<int> value{0};
    std::vector<std::string> seen;
    // The stream starts with the current 0, which dropFirst takes. Of 1, 1, 2, 2, 2, 1 the repeats
    // go, but the last 1 passes, since it is compared with the value just before it and not with
    // those seen earlier.
    auto subscription = value.stream()
                            .dropFirst()
                            .removeDuplicates()
                            .map([](int v) { return "v" + std::to_string(v); })
                            .sink([&](const std::string& text) { seen.push_back(text); });
    for (int v : {1, 1, 2, 2, 2, 1})
        value = v;
    EXPECT_EQ(seen, (std::vector<std::string>{"v1", "v2", "v1"}));
}

TEST(Stream, DebounceDeliversOnlyTheLatestValueAfterQuiet) {
    ManualClock clock;
    Published<int> value{0};
    std::vector<int> seen;
    // Each value starts the wait again: 1 would be due at 0.5, but 2 arrives at 0.3 and moves the
    // delivery to 0.8. At 0.6 the list is therefore empty, and at 0.8 it holds 2 alone.
    auto subscription = value.stream().dropFirst().debounce(0.5).sink([&](const int& v) { seen.push_back(v); });
    value = 1;
    clock.advance(0.3);
    value = 2;
    clock.advance(0.3);
    EXPECT_TRUE(seen.empty());
    clock.advance(0.2);
    EXPECT_EQ(seen, (std::vector<int>{2}));
    value = 3;
    subscription.cancel();
    clock.advance(1);
    EXPECT_EQ(seen, (std::vector<int>{2})) << "a cancelled debounce delivers nothing";
}

TEST(Signal, ConnectionsEndWithTheirSubscriptionEvenDuringEmit) {
    Signal<int> signal;
    std::vector<int> first, second;
    // Declared before the first observer so that its callback can capture it; the real connection
    // is assigned below. The first observer is called first and cancels this one in the middle of
    // emit(1), so the second list stays empty even then.
    Subscription b;
    auto a = signal.connect([&](const int& v) {
        first.push_back(v);
        b.cancel(); // disconnecting another observer while emitting
    });
    b = signal.connect([&](const int& v) { second.push_back(v); });
    signal.emit(1);
    signal.emit(2);
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_TRUE(second.empty());
    a.cancel();
    signal.emit(3);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_FALSE(signal.hasConnections());
}

// Short lists and long ones alike: an observer connected during an emit is first called at
// the next, one cancelled by an earlier one is skipped, and the signal going away midway
// still lets the observers it had called in their turn.
TEST(Signal, AnEmitCallsTheObserversItStartedWithWhateverTheyChange) {
    for (const int count : {1, 3, 8, 9, 20}) {
        SCOPED_TRACE(count);
        auto signal = std::make_unique<Signal<int>>();
        std::vector<std::string> heard;
        std::vector<Subscription> subscriptions(count);
        // Held outside the callback: a Subscription local to it would end the new connection on
        // return.
        Subscription late;
        for (int i = 0; i < count; ++i)
            subscriptions[i] = signal->connect([&, i](const int& value) {
                heard.push_back(std::to_string(i) + "@" + std::to_string(value));
                if (i == 0 && value == 1) {
                    late = signal->connect([&](const int& v) { heard.push_back("late@" + std::to_string(v)); });
                    // With a single observer the last one is observer 0 itself, which has to stay
                    // connected for the later emits.
                    if (count > 1)
                        subscriptions[count - 1].cancel();
                }
                // Destroys the signal inside its own emit; the callbacks still to come, late among
                // them, have to run all the same.
                if (i == 0 && value == 3)
                    signal.reset();
            });
        signal->emit(1);
        std::vector<std::string> expected;
        // For a count of 3, observers 0 and 1 are left, as 2 was cancelled before its turn; for 1
        // the max keeps observer 0. The late observer is missing here and comes last in the next
        // two emits, since it was connected last.
        for (int i = 0; i < std::max(1, count - 1); ++i)
            expected.push_back(std::to_string(i) + "@1");
        EXPECT_EQ(heard, expected);
        heard.clear();
        signal->emit(2);
        expected.clear();
        for (int i = 0; i < std::max(1, count - 1); ++i)
            expected.push_back(std::to_string(i) + "@2");
        expected.push_back("late@2");
        EXPECT_EQ(heard, expected);
        heard.clear();
        signal->emit(3);
        expected.clear();
        for (int i = 0; i < std::max(1, count - 1); ++i)
            expected.push_back(std::to_string(i) + "@3");
        expected.push_back("late@3");
        EXPECT_EQ(heard, expected);
        EXPECT_TRUE(signal == nullptr) << "the signal went away during the last emit";
    }
}

TEST(Signal, SubscriptionOutlivingTheSignalIsHarmless) {
    Subscription subscription;
    {
        Signal<> signal;
        subscription = signal.connect([] {});
    }
    subscription.cancel();
    SUCCEED();
}

TEST(ObservationTracking, ReportsChangesOfValuesReadDuringTheBodyOnly) {
    Published<int> read{1}, unread{2};
    int changes = 0;
    auto subscriptions = ObservationTracking::track(
        [&] {
            (void)read.get();
            (void)read.get();
        },
        [&] { ++changes; });
    // Two reads of one value make one subscription, so a change is reported once and not twice.
    EXPECT_EQ(subscriptions.size(), 1u);
    unread = 5;
    EXPECT_EQ(changes, 0);
    read = 3;
    EXPECT_EQ(changes, 1);
}

// Every way of reading a value is seen, each value is connected once and to itself, a value
// noted by hand as well as read is still one; a peek, or a read on another thread, is not seen.
TEST(ObservationTracking, EveryFormOfReadIsTrackedOnceAndConnectsToItsOwnValue) {
    struct Box {
        int size = 0;
    };
    Published<int> first{1}, second{2}, otherThread{3}, peeked{6};
    Published<std::string> name{"a"};
    Published<Box> box{Box{4}};
    std::vector<std::string> heard;
    auto tracked = ObservationTracking::track(
        [&] {
            (void)first.get();
            (void)second();
            const std::string& text = name;
            (void)text;
            (void)box->size;
            (void)first();
            (void)peeked.peek();
            // The address tells which value is meant: name was already read above, so this note
            // adds no second connection.
            ObservationTracking::noteRead(&name, [&](std::function<void()> changed) {
                return name.observeDidChange([changed](const std::string&) { changed(); });
            });
            std::thread([&] { (void)otherThread.get(); }).join();
        },
        [&] { heard.push_back("changed"); });
    // These are first, second, name and box; the changes below each add one call, so each is
    // connected to its own value.
    EXPECT_EQ(tracked.size(), 4u);
    otherThread = 30;
    EXPECT_TRUE(heard.empty()) << "a read on another thread is not this tracking's";
    peeked = 60;
    EXPECT_TRUE(heard.empty());
    second = 20;
    EXPECT_EQ(heard.size(), 1u);
    first = 10;
    EXPECT_EQ(heard.size(), 2u);
    name = "b";
    EXPECT_EQ(heard.size(), 3u) << "a value read and noted by hand is connected once";
    box = Box{5};
    EXPECT_EQ(heard.size(), 4u);
}

// A part of a build kept from an earlier one watches its own reads: the tracking
// around it sees them once, and what it captured can be connected to.
TEST(ObservationTracking, CapturedReadsAreSeenByTheTrackingAroundThemAndCanBeConnected) {
    Published<int> inside{1}, outside{2};
    int changes = 0, keptChanges = 0;
    std::vector<ObservationTracking::Read> kept;
    auto tracked = ObservationTracking::track(
        [&] {
            (void)outside.get();
            // The reads are handed back instead of being connected, here one for inside although
            // it is read twice; nothing raises keptChanges until connect is called on it.
            kept = ObservationTracking::capture([&] {
                (void)inside.get();
                (void)inside.get();
            });
        },
        [&] { ++changes; });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(tracked.size(), 2u) << "the tracking around a capture sees its reads";
    auto watching = kept.front().connect([&] { ++keptChanges; });
    inside = 5;
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(keptChanges, 1);
    outside = 6;
    EXPECT_EQ(keptChanges, 1);
    EXPECT_TRUE(ObservationTracking::capture([] {}).empty());
}

TEST(NotificationCenter, DeliversAtOnceOrOnTheMainQueueAndFiltersBySender) {
    ManualClock clock;
    NotificationCenter center;
    int sender = 0, other = 0;
    std::vector<std::string> heard;
    // The result of info is dereferenced at once, so a post under this name has to carry "key" as
    // a std::string.
    auto immediate = center.observe(
        "Harbex.test", [&](const Notification& n) { heard.push_back("now " + *n.info<std::string>("key")); });
    auto later = center.observe(
        "Harbex.test", [&](const Notification&) { heard.push_back("main"); }, NotificationCenter::Delivery::mainQueue);
    auto fromSender = center.observe(
        "Harbex.test", [&](const Notification&) { heard.push_back("sender"); }, NotificationCenter::Delivery::immediate,
        &sender);
    // Posted by other: the immediate observer hears it at once, the one bound to sender not at
    // all, and the main-queue one only at runDue.
    center.post("Harbex.test", {{"key", std::string("v")}}, &other);
    EXPECT_EQ(heard, (std::vector<std::string>{"now v"}));
    clock.runDue();
    EXPECT_EQ(heard, (std::vector<std::string>{"now v", "main"}));

    center.post("Harbex.test", {{"key", std::string("w")}}, &sender);
    later.cancel(); // cancelled before its queued delivery runs
    clock.runDue();
    EXPECT_EQ(heard, (std::vector<std::string>{"now v", "main", "now w", "sender"}));
}
