/*
 * Tests how the dock finds out which running applications have no window for the user.
 * AppWindowPresence judges a list of windows, while BackgroundAppWatcher takes readings on a
 * thread of its own and assigns the resulting sets to BackgroundAppMonitor on the main queue. A
 * reading starts when the watcher is made, when refresh() is called, or when the server announces
 * a change, with no timer in between. The tests therefore change the simulated server and then run
 * the clock until the reading has ended and its result has arrived.
 */
#include "Dock/Window/AppWindowPresence.h"
#include "Dock/Window/BackgroundAppWatcher.h"
#include "WindowTestWorld.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

using Window = AppWindowPresence::Window;

TEST(AppWindowPresenceTests, WhichWindowsCount) {
    // The baseline that counts. The faint and raised copies below each change one field, so that
    // field alone turns the answer.
    const Window onScreen{0, 120, 80, 1, true, "Doc", false};
    EXPECT_TRUE(AppWindowPresence::hasUserWindow({onScreen}, true));
    Window faint = onScreen;
    faint.alpha = 0.05;
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({faint}, true));
    Window raised = onScreen;
    raised.layer = 3;
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({raised}, true));
    Window away{0, 500, 400, 1, false, "Doc", true};
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({away}, true));
    // For an off-screen window with no title the second argument decides: with true the missing
    // title rules it out, with false it still counts.
    Window untitled{0, 500, 400, 1, false, std::nullopt, false};
    EXPECT_TRUE(AppWindowPresence::hasUserWindow({untitled}, false));
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({untitled}, true));
    // A compositor's toplevel comes without a frame: its size is no test then.
    Window unsized{0, 0, 0, 1, true, "Doc", false};
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({unsized}, true));
    // An unknown size lifts the size test only. The same window with an alpha of 0.05 is refused
    // again below.
    unsized.sizeKnown = false;
    EXPECT_TRUE(AppWindowPresence::hasUserWindow({unsized}, true));
    unsized.alpha = 0.05;
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({unsized}, true));
}

class BackgroundAppWatcherTests : public WindowWorldFixture {
protected:
    void SetUp() override {
        WindowWorldFixture::SetUp();
        // These caches outlive a single test, so Space data from an earlier one could otherwise
        // leak into this one's readings.
        WindowSpaces::forgetCaches();
    }
    void read(BackgroundAppWatcher& watcher) {
        // Taken before refresh(), so a reading that ends quickly is still seen as new. An ASSERT
        // in a helper leaves only the helper, so the calling test goes on after a failure here.
        const int before = watcher.readingCount();
        watcher.refresh();
        // Its sets assigned on the main queue.
        ASSERT_TRUE(clock.runUntil([&] { return watcher.readingCount() > before && !watcher.isReading(); }));
    }
    // The watcher's first reading done, and whatever it posted run.
    void settle(BackgroundAppWatcher& watcher) {
        // Asks for nothing itself: it waits out whatever reading is under way, so it adds none of
        // its own to readingCount().
        ASSERT_TRUE(clock.runUntil([&] { return !watcher.isReading(); }));
        clock.runDue();
    }
};

TEST_F(BackgroundAppWatcherTests, MinimizedOrOtherSpaceWindowsKeepAnAppOutOfBackgroundOnly) {
    auto minimizedApp = launch("Minimized");
    auto otherSpaceApp = launch("Elsewhere");
    auto awayApp = launch("Away");
    auto bareApp = launch("Bare");

    auto minimized = addWindow(minimizedApp->processIdentifier(), "Doc", Rect(0, 0, 500, 400), false);
    server.update(minimized, [](SimulatedWindow& w) { w.minimized = true; });
    auto elsewhere = addWindow(otherSpaceApp->processIdentifier(), "Doc", Rect(0, 0, 500, 400), false);
    // Moves the window to another Space. Like the minimized one it is off screen, but it can still
    // be brought back, so its application is not background-only.
    server.update(elsewhere, [](SimulatedWindow& w) { w.spaces = {2}; });
    addWindow(awayApp->processIdentifier(), "Doc", Rect(0, 0, 500, 400),
              false); // off screen on this Space, not minimized

    BackgroundAppWatcher watcher;
    read(watcher);
    const auto& background = BackgroundAppMonitor::shared().backgroundOnly.get();
    EXPECT_FALSE(background.contains(minimizedApp->processIdentifier()));
    EXPECT_FALSE(background.contains(otherSpaceApp->processIdentifier()));
    // A window off screen on this Space and not minimized counts for as little as having no window
    // at all.
    EXPECT_TRUE(background.contains(awayApp->processIdentifier()));
    EXPECT_TRUE(background.contains(bareApp->processIdentifier()));
}

TEST_F(BackgroundAppWatcherTests, UnchangedReadingsPublishNothing) {
    auto app = launch("Steady");
    addWindow(app->processIdentifier(), "Doc");
    BackgroundAppWatcher watcher;
    // The first reading fills the sets before the observers are attached, so its own publishing is
    // not counted.
    read(watcher);
    int published = 0;
    auto a = BackgroundAppMonitor::shared().backgroundOnly.observeDidChange([&](const auto&) { ++published; });
    auto b = BackgroundAppMonitor::shared().regular.observeDidChange([&](const auto&) { ++published; });
    // Nor do they wake the main thread: only the reading thread posts from off it.
    std::atomic<int> wokenFromReadings = 0;
    // The handler may run on the reading thread, which is why the counter is atomic. Wake-ups from
    // the main thread are skipped, as they are not caused by a reading's answer.
    MainQueue::shared().setWakeUpHandler([&] {
        if (!MainQueue::shared().isMainThread())
            ++wokenFromReadings;
    });
    for (int i = 0; i < 4; ++i)
        read(watcher);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(wokenFromReadings, 0);
    // One reading at the start and four in the loop make five, which shows that the zeros above do
    // not come from readings that never ran.
    EXPECT_GE(watcher.readingCount(), 5);

    server.removeWindows(app->processIdentifier());
    read(watcher);
    // The reading thread calls the handler just after its answer is queued.
    EXPECT_TRUE(clock.runUntil([&] { return wokenFromReadings >= 1; }));
    // Removed before the counter it captures by reference goes out of scope.
    MainQueue::shared().setWakeUpHandler({});
    // Losing its last window moves the application into backgroundOnly but leaves the regular set
    // as it was, so one of the two observers fires.
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(BackgroundAppMonitor::shared().backgroundOnly.get().contains(app->processIdentifier()));
}

TEST_F(BackgroundAppWatcherTests, ARefreshAskedForDuringAReadingFollowsIt) {
    auto app = launch("Asked");
    addWindow(app->processIdentifier(), "Doc");
    BackgroundAppWatcher watcher;
    read(watcher);
    // The second ask meets the first reading under way, or just after it ended
    // on the reading thread: either way it is read, and nothing is left waiting.
    for (int round = 0; round < 20; ++round) {
        const int before = watcher.readingCount();
        watcher.refresh();
        watcher.refresh();
        // Two asks must give exactly two readings: before + 1 would mean the second was lost, and
        // a reading still under way would mean the first had not been cleared.
        ASSERT_TRUE(clock.runUntil([&] { return watcher.readingCount() == before + 2 && !watcher.isReading(); }))
            << "round " << round;
    }
    server.removeWindows(app->processIdentifier());
    watcher.refresh();
    // Waits for the result itself rather than for a count, so the last answer must reflect the
    // removed window.
    ASSERT_TRUE(clock.runUntil(
        [&] { return BackgroundAppMonitor::shared().backgroundOnly.get().contains(app->processIdentifier()); }));
}

TEST_F(BackgroundAppWatcherTests, WithoutTheSpaceFunctionsNothingIsPutAway) {
    auto app = launch("NoSpaces");
    addWindow(app->processIdentifier(), "Doc", Rect(0, 0, 500, 400), false);
    auto functions = server.privateFunctions();
    functions.spacesForWindows = false;
    // Switched off before the watcher is made, since its first reading starts at once. Without
    // Spaces, a window that is merely off screen cannot be told from one on another Space, so its
    // application stays out of background-only.
    server.setPrivateFunctions(functions);
    BackgroundAppWatcher watcher;
    read(watcher);
    EXPECT_FALSE(BackgroundAppMonitor::shared().backgroundOnly.get().contains(app->processIdentifier()));
}

TEST_F(BackgroundAppWatcherTests, EveryChangeTheServerAnnouncesIsReadWithoutATimer) {
    struct Case {
        const char* name;
        // Takes the app's last user window away, or gives one back.
        std::function<void(pid_t, std::uint32_t)> takeAway;
        std::function<void(pid_t, std::uint32_t)> giveBack;
    };
    // Each pair first leaves the application without a counting window and then undoes it. Where
    // the window itself was removed, giving back adds a new one and ignores the number passed in.
    const std::vector<Case> cases{
        {"off screen and untitled",
         [&](pid_t, std::uint32_t id) {
             server.update(id, [](SimulatedWindow& w) {
                 w.isOnScreen = false;
                 w.title.clear();
             });
         },
         [&](pid_t, std::uint32_t id) {
             server.update(id, [](SimulatedWindow& w) {
                 w.isOnScreen = true;
                 w.title = "Doc";
             });
         }},
        {"raised to a panel's layer", [&](pid_t, std::uint32_t id) { server.update(id, [](auto& w) { w.layer = 3; }); },
         [&](pid_t, std::uint32_t id) { server.update(id, [](auto& w) { w.layer = 0; }); }},
        {"faded out", [&](pid_t, std::uint32_t id) { server.update(id, [](auto& w) { w.alpha = 0; }); },
         [&](pid_t, std::uint32_t id) { server.update(id, [](auto& w) { w.alpha = 1; }); }},
        {"every window of the app gone", [&](pid_t pid, std::uint32_t) { server.removeWindows(pid); },
         [&](pid_t pid, std::uint32_t) { addWindow(pid, "Doc"); }},
        {"the window list as the desktop reports it", [&](pid_t, std::uint32_t) { server.sync({}); },
         [&](pid_t pid, std::uint32_t) { addWindow(pid, "Doc"); }},
    };
    auto app = launch("Announced");
    const pid_t pid = app->processIdentifier();
    addWindow(pid, "Doc");
    BackgroundAppWatcher watcher;
    settle(watcher);
    const auto& background = BackgroundAppMonitor::shared().backgroundOnly;
    // Each case starts with a window that counts; otherwise waiting for the pid to appear would
    // succeed at once.
    ASSERT_FALSE(background.get().contains(pid));
    for (const auto& c : cases) {
        // Nothing is waiting to look again while nothing changes.
        EXPECT_EQ(MainQueue::shared().nextDueDate(), std::nullopt) << c.name;
        // Looked up afresh for each case, because a window given back by an earlier one may have a
        // new number. 0 stands for none.
        const auto id = server.windows(pid).empty() ? 0 : server.windows(pid).front().id;
        // Taken before the change, so the single reading it causes can be counted exactly.
        const int before = watcher.readingCount();
        // Virtual time stands still: only the announcement can start a reading.
        c.takeAway(pid, id);
        EXPECT_TRUE(clock.runUntil([&] { return background.get().contains(pid); })) << c.name;
        EXPECT_EQ(watcher.readingCount(), before + 1) << c.name << ": one reading for one change";
        c.giveBack(pid, server.windows(pid).empty() ? 0 : server.windows(pid).front().id);
        EXPECT_TRUE(clock.runUntil([&] { return !background.get().contains(pid); })) << c.name;
        // Lets the reading caused by giving the window back finish, so it is not counted in the
        // next case.
        settle(watcher);
    }
    EXPECT_EQ(MainQueue::shared().nextDueDate(), std::nullopt);
}

TEST_F(BackgroundAppWatcherTests, AWindowMinimizedIsReadFreshNotAsAMomentAgo) {
    auto app = launch("Minimizing");
    const pid_t pid = app->processIdentifier();
    // Off screen on this Space and not minimized: put away.
    const auto id = addWindow(pid, "Doc", Rect(0, 0, 500, 400), false);
    BackgroundAppWatcher watcher;
    settle(watcher);
    const auto& background = BackgroundAppMonitor::shared().backgroundOnly;
    // The application must first be in the set, which also shows that a reading has already looked
    // at its minimized windows.
    ASSERT_TRUE(background.get().contains(pid));
    // The app's minimized windows were looked at a moment ago, before this.
    server.update(id, [](SimulatedWindow& w) { w.minimized = true; });
    // Nothing calls refresh() here, so the announced change has to start the reading. If that
    // reading reused the earlier minimized state, the pid would stay in the set and the wait would
    // fail.
    EXPECT_TRUE(clock.runUntil([&] { return !background.get().contains(pid); }))
        << "a minimized window keeps its app out of background-only";
}

} // namespace
} // namespace harbex::testing
