#include "Dock/Window/AppWindowPresence.h"
#include "Dock/Window/BackgroundAppWatcher.h"
#include "WindowTestWorld.h"

#include <atomic>
#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

using Window = AppWindowPresence::Window;

TEST(AppWindowPresenceTests, WhichWindowsCount) {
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
    Window untitled{0, 500, 400, 1, false, std::nullopt, false};
    EXPECT_TRUE(AppWindowPresence::hasUserWindow({untitled}, false));
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({untitled}, true));
    // A compositor's toplevel comes without a frame: its size is no test then.
    Window unsized{0, 0, 0, 1, true, "Doc", false};
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({unsized}, true));
    unsized.sizeKnown = false;
    EXPECT_TRUE(AppWindowPresence::hasUserWindow({unsized}, true));
    unsized.alpha = 0.05;
    EXPECT_FALSE(AppWindowPresence::hasUserWindow({unsized}, true));
}

class BackgroundAppWatcherTests : public WindowWorldFixture {
protected:
    void SetUp() override {
        WindowWorldFixture::SetUp();
        WindowSpaces::forgetCaches();
    }
    void read(BackgroundAppWatcher& watcher) {
        const int before = watcher.readingCount();
        clock.advance(BackgroundAppWatcher::interval);
        // Started by the timer, and its sets assigned on the main queue.
        ASSERT_TRUE(clock.runUntil([&] { return watcher.readingCount() > before && !watcher.isReading(); }));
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
    server.update(elsewhere, [](SimulatedWindow& w) { w.spaces = {2}; });
    addWindow(awayApp->processIdentifier(), "Doc", Rect(0, 0, 500, 400),
              false); // off screen on this Space, not minimized

    BackgroundAppWatcher watcher;
    read(watcher);
    const auto& background = BackgroundAppMonitor::shared().backgroundOnly.get();
    EXPECT_FALSE(background.contains(minimizedApp->processIdentifier()));
    EXPECT_FALSE(background.contains(otherSpaceApp->processIdentifier()));
    EXPECT_TRUE(background.contains(awayApp->processIdentifier()));
    EXPECT_TRUE(background.contains(bareApp->processIdentifier()));
}

TEST_F(BackgroundAppWatcherTests, UnchangedReadingsPublishNothing) {
    auto app = launch("Steady");
    addWindow(app->processIdentifier(), "Doc");
    BackgroundAppWatcher watcher;
    read(watcher);
    int published = 0;
    auto a = BackgroundAppMonitor::shared().backgroundOnly.observeDidChange([&](const auto&) { ++published; });
    auto b = BackgroundAppMonitor::shared().regular.observeDidChange([&](const auto&) { ++published; });
    // Nor do they wake the main thread: only the reading thread posts from off it.
    std::atomic<int> wokenFromReadings = 0;
    MainQueue::shared().setWakeUpHandler([&] {
        if (!MainQueue::shared().isMainThread())
            ++wokenFromReadings;
    });
    for (int i = 0; i < 4; ++i)
        read(watcher);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(wokenFromReadings, 0);
    EXPECT_GE(watcher.readingCount(), 5);

    server.removeWindows(app->processIdentifier());
    read(watcher);
    // The reading thread calls the handler just after its answer is queued.
    EXPECT_TRUE(clock.runUntil([&] { return wokenFromReadings >= 1; }));
    MainQueue::shared().setWakeUpHandler({});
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
        ASSERT_TRUE(clock.runUntil([&] { return watcher.readingCount() == before + 2 && !watcher.isReading(); }))
            << "round " << round;
    }
    server.removeWindows(app->processIdentifier());
    watcher.refresh();
    ASSERT_TRUE(clock.runUntil(
        [&] { return BackgroundAppMonitor::shared().backgroundOnly.get().contains(app->processIdentifier()); }));
}

TEST_F(BackgroundAppWatcherTests, WithoutTheSpaceFunctionsNothingIsPutAway) {
    auto app = launch("NoSpaces");
    addWindow(app->processIdentifier(), "Doc", Rect(0, 0, 500, 400), false);
    auto functions = server.privateFunctions();
    functions.spacesForWindows = false;
    server.setPrivateFunctions(functions);
    BackgroundAppWatcher watcher;
    read(watcher);
    EXPECT_FALSE(BackgroundAppMonitor::shared().backgroundOnly.get().contains(app->processIdentifier()));
}

} // namespace
} // namespace harbex::testing
