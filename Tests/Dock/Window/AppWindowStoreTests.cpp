/*
 * Tests how the window store lists an application's windows from the simulated window server and
 * Accessibility: which windows pass, what they are called, how they are ordered, and when
 * listeners hear of a change. targets() does more than read: it starts observing the application,
 * records elements and tabs, and drops snapshots of closed windows, so some tests call it for
 * those effects alone. Notifications and terminations reach the store through the fixture's clock,
 * so a test advances or runs it before checking them.
 */
#include "WindowTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class AppWindowStoreTests : public WindowWorldFixture {
protected:
    // Reduces targets to their window numbers, so a test can compare the order alone.
    std::vector<std::uint32_t> ids(const std::vector<AppWindowTarget>& targets) {
        std::vector<std::uint32_t> result;
        for (const auto& t : targets)
            result.push_back(t.id);
        return result;
    }
};

TEST_F(AppWindowStoreTests, SizeAndOpacityFilters) {
    struct Case {
        Size size;
        double alpha;
        bool listed;
    };
    // The size limit is inclusive and the opacity limit is not: 120 by 80 is listed, 119.9 or 79.9
    // on one side is not, and an alpha of 0.05 fails where 0.051 passes.
    const std::vector<Case> cases{
        {{120, 80}, 1, true},      {{119.9, 80}, 1, false},   {{120, 79.9}, 1, false},
        {{400, 300}, 0.05, false}, {{400, 300}, 0.051, true},
    };
    auto app = launch("Filters");
    for (const auto& c : cases) {
        // Clears the previous case's window, so the count below is 0 or 1 for this case alone.
        server.removeWindows(app->processIdentifier());
        SimulatedWindow w;
        w.pid = app->processIdentifier();
        w.title = "Doc";
        w.bounds = Rect({10, 10}, c.size);
        w.alpha = c.alpha;
        server.add(w);
        EXPECT_EQ(AppWindowStore::shared().targets(app->processIdentifier()).size(), c.listed ? 1u : 0u)
            << c.size.width << "x" << c.size.height << " alpha " << c.alpha;
    }
}

TEST_F(AppWindowStoreTests, WhereTheDesktopGivesNoFramesTheSizeIsNoTest) {
    auto app = launch("Frameless");
    const pid_t pid = app->processIdentifier();
    SimulatedWindow w;
    w.pid = pid;
    w.title = "Doc";
    w.bounds = Rect();
    server.add(w);
    // The same window is listed twice with only the server's flag changed between: an empty frame
    // fails the size filter while frames are known and is ignored once they are not.
    EXPECT_TRUE(AppWindowStore::shared().targets(pid).empty());
    server.setFramesKnown(false);
    const auto targets = AppWindowStore::shared().targets(pid);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].title, "Doc");
    server.setFramesKnown(true);
}

TEST_F(AppWindowStoreTests, TitlesFallBackToWindowOrDropTheWindow) {
    auto app = launch("Titles");
    const pid_t pid = app->processIdentifier();
    auto known = addWindow(pid, "");
    SimulatedWindow stray;
    stray.pid = pid;
    stray.isOnScreen = false;
    stray.inAccessibility = false;
    stray.bounds = Rect(0, 0, 500, 400);
    // Large enough to pass the size filter, but it has no title, is off screen and is unknown to
    // Accessibility, so it is dropped. The other untitled window stays and takes the fallback
    // title.
    server.add(stray);
    auto targets = AppWindowStore::shared().targets(pid);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].id, known);
    EXPECT_EQ(targets[0].title, "window");
}

TEST_F(AppWindowStoreTests, FirstListingIsByNumberWithTheFocusedWindowFirst) {
    auto app = launch("Order");
    const pid_t pid = app->processIdentifier();
    auto a = addWindow(pid, "A");
    auto b = addWindow(pid, "B");
    auto c = addWindow(pid, "C");
    server.setFocusedWindow(pid, b);
    auto& store = AppWindowStore::shared();
    // With no stored order the windows go by number, a, b, c, and the focused b then moves to the
    // front.
    EXPECT_EQ(ids(store.targets(pid)), (std::vector<std::uint32_t>{b, a, c}));

    // After the user's order the focus no longer moves anything, and a new window goes last.
    store.setOrder(pid, {c, a, b});
    auto d = addWindow(pid, "D");
    server.setFocusedWindow(pid, d);
    EXPECT_EQ(ids(store.targets(pid)), (std::vector<std::uint32_t>{c, a, b, d}));
}

TEST_F(AppWindowStoreTests, ThreeNotificationsWithin60msCallEachListenerOnce) {
    auto app = launch("Busy");
    const pid_t pid = app->processIdentifier();
    auto w = addWindow(pid, "One");
    auto& store = AppWindowStore::shared();
    store.targets(pid); // starts observing
    std::vector<pid_t> first, second;
    // This listener stays registered throughout; the second one's token is kept so that it alone
    // can be removed later.
    store.listen([&](pid_t p) { first.push_back(p); });
    auto token = store.listen([&](pid_t p) { second.push_back(p); });
    server.update(w, [](SimulatedWindow& x) { x.title = "Two"; });
    clock.advance(0.02);
    server.update(w, [](SimulatedWindow& x) { x.title = "Three"; });
    clock.advance(0.02);
    server.setFocusedWindow(pid, w);
    // This makes 0.02 + 0.02 + 0.019 = 0.059 s since the first change, just short of 60 ms, so
    // nothing may have been delivered yet.
    clock.advance(0.019);
    EXPECT_TRUE(first.empty());
    clock.advance(0.1);
    // Three changes arrive as a single call carrying the application's pid.
    EXPECT_EQ(first, std::vector<pid_t>{pid});
    EXPECT_EQ(second, std::vector<pid_t>{pid});

    store.stopListening(token);
    server.update(w, [](SimulatedWindow& x) { x.title = "Four"; });
    clock.advance(0.1);
    // The fourth change brings the first listener to two calls, while the removed one stays at
    // one.
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(AppWindowStoreTests, HiddenTabGetsItsButtonUntilItBecomesSelected) {
    auto app = launch("Tabs");
    const pid_t pid = app->processIdentifier();
    auto shown = addWindow(pid, "Shown");
    SimulatedWindow hidden;
    hidden.pid = pid;
    hidden.title = "Hidden";
    hidden.isOnScreen = false;
    hidden.inAccessibility = false;
    hidden.bounds = Rect(100, 100, 800, 500);
    auto hiddenID = server.add(hidden);
    // Set after add(), since the hidden window gets its number only there. This tab list is what
    // ties the off-screen window to the one shown.
    server.update(shown, [&](SimulatedWindow& w) { w.tabs = {shown, hiddenID}; });

    auto& store = AppWindowStore::shared();
    auto targets = store.targets(pid);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[1].isTab);
    ASSERT_TRUE(store.tabs().contains(hiddenID));

    // Pressing the button selects the hidden tab, but the store's record of tabs is checked only
    // after the next targets() call has rebuilt it.
    ASSERT_TRUE(accessibility.press(store.tabs().at(hiddenID).button));
    store.targets(pid);
    EXPECT_FALSE(store.tabs().contains(hiddenID));
}

TEST_F(AppWindowStoreTests, TerminationDropsRosterElementsTabsAndSnapshots) {
    auto app = launch("Leaving");
    const pid_t pid = app->processIdentifier();
    auto w = addWindow(pid, "Doc");
    auto& store = AppWindowStore::shared();
    auto targets = store.targets(pid);
    WindowSnapshots::shared().capture({w, pid, Rect(100, 100, 800, 500), true}, 130, 1.5, false);
    // The snapshot and the element must exist before the application quits, or their absence
    // afterwards would prove nothing.
    ASSERT_EQ(WindowSnapshots::shared().count(), 1u);
    ASSERT_TRUE(store.elements().contains(w));

    Workspace::shared().terminate(app);
    // Lets the store handle the termination; its records are checked only after that.
    clock.runDue();
    EXPECT_FALSE(store.rosters().contains(pid));
    EXPECT_FALSE(store.elements().contains(w));
    EXPECT_EQ(WindowSnapshots::shared().count(), 0u);
    EXPECT_FALSE(store.isObserving(pid));
}

TEST_F(AppWindowStoreTests, ClosedWindowLosesItsSnapshotAtTheNextListing) {
    auto app = launch("Closing");
    const pid_t pid = app->processIdentifier();
    auto kept = addWindow(pid, "Kept");
    auto closed = addWindow(pid, "Closed");
    auto& store = AppWindowStore::shared();
    store.targets(pid);
    auto& snapshots = WindowSnapshots::shared();
    snapshots.capture({kept, pid, Rect(100, 100, 800, 500), true}, 130, 1.5, false);
    snapshots.capture({closed, pid, Rect(100, 100, 800, 500), true}, 130, 1.5, false);
    // Of two windows with snapshots one is closed, so the checks below tell dropping that one from
    // clearing them all. The targets() call that follows does the dropping.
    server.remove(closed);
    store.targets(pid);
    EXPECT_NE(snapshots.cached(kept), nullptr);
    EXPECT_EQ(snapshots.cached(closed), nullptr);
}

TEST_F(AppWindowStoreTests, WithoutAccessibilityTheWindowListAloneListsWindows) {
    auto app = launch("Untrusted");
    const pid_t pid = app->processIdentifier();
    addWindow(pid, "Visible");
    addWindow(pid, "Away", Rect(100, 100, 800, 500), false);
    // Denied before the store's first listing, so no element or observer exists from an earlier,
    // permitted one.
    SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::denied);
    auto& store = AppWindowStore::shared();
    auto targets = store.targets(pid);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[1].isMinimized); // off screen with no Accessibility windows
    EXPECT_FALSE(targets[1].isTab);
    EXPECT_TRUE(store.elements().empty());
    EXPECT_FALSE(store.isObserving(pid));
}

} // namespace
} // namespace harbex::testing
