/*
 * Checks that windows are kept out of the strip the dock covers, first by calling trimmed directly
 * and then through a DockWorkArea that watches a simulated window server. The fixture's tests add
 * windows, change them in the server, move the simulated clock and read back the result. The area
 * is given with y up, while server bounds count y down from the top, so on this 900-point screen
 * the dock's strip begins at 810 in server terms.
 */
#include "Dock/Window/DockWorkArea.h"
#include "Foundation/NotificationCenter.h"
#include "WindowTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

// A 1440 × 900 screen with a 90-point dock at the bottom (y up) and the menu bar.
const DockWorkArea::Area area{Rect(0, 0, 1440, 900), Rect(0, 90, 1440, 785)};

TEST(DockWorkAreaTrimTests, EdgesMoveOnlyWhenCrossedByMoreThanOnePointWithMoreThan100Inside) {
    struct Case {
        Rect frame;
        std::optional<Rect> trimmed;
    };
    // The usable area spans y 90 to 875. In the third case the bottom edge lies 1.1 points inside
    // the strip: it moves to 90 while the top stays at 588.9, which leaves 498.9. In the sixth the
    // top comes down from 1000 to 875, which leaves 575.
    const std::vector<Case> cases{
        {Rect(100, 50, 600, 500), Rect(100, 90, 600, 460)}, // reaches 40 points into the strip
        {Rect(100, 89.5, 600, 500), std::nullopt},          // within 1 point
        {Rect(100, 88.9, 600, 500), Rect(100, 90, 600, 498.9)},
        {Rect(100, 10, 600, 180), std::nullopt}, // 100 points inside: left alone
        {Rect(100, 10, 600, 181), Rect(100, 90, 600, 101)},
        {Rect(100, 300, 600, 700), Rect(100, 300, 600, 575)}, // past the menu bar
        {Rect(-50, 200, 600, 400), Rect(0, 200, 550, 400)},
        {Rect(2000, 50, 600, 500), std::nullopt}, // its middle lies on another screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockWorkArea::trimmed(c.frame, area), c.trimmed) << c.frame.minX() << "," << c.frame.minY();
}

class DockWorkAreaTests : public WindowWorldFixture {
protected:
    // Read through a callback whenever DockWorkArea asks, so a test can press or release the
    // button midway.
    bool buttonDown = false;
    std::unique_ptr<DockWorkArea> workArea;
    RunningApplicationRef app;

    void SetUp() override {
        WindowWorldFixture::SetUp();
        // The setting is on and the area assigned by hand before syncWatching runs, so the tests
        // need no real dock to measure.
        defaults->set(DockSettings::keepWindowsClear.name, true);
        app = launch("Zoomer");
        workArea = std::make_unique<DockWorkArea>(
            DockWorkArea::Services{nullptr, nullptr, [this] { return buttonDown; }, [] { return 900.0; }});
        workArea->area = area;
        workArea->syncWatching();
    }
    void TearDown() override {
        // Goes before the fixture's world is taken down, and while the members its callback reads
        // still exist.
        workArea.reset();
        WindowWorldFixture::TearDown();
    }
    // Top-left coordinates: y 780 + 100 high reaches 880 of 900, into the dock's strip.
    std::uint32_t windowReachingUnderTheDock(std::string subrole = "AXStandardWindow") {
        SimulatedWindow w;
        w.pid = app->processIdentifier();
        w.title = "Doc";
        // Ends at 300 + 400 = 700, clear of the strip at 810, so it is the test's own change that
        // takes the window there.
        w.bounds = Rect(100, 300, 600, 400);
        w.subrole = std::move(subrole);
        auto id = server.add(w);
        // Lets whatever the new window set off run out before a test changes it.
        clock.advance(1);
        return id;
    }
    void zoom(std::uint32_t id) {
        // 25 + 875 = 900: the window reaches the bottom of the screen and covers the strip's full
        // height.
        server.update(id, [](SimulatedWindow& w) { w.bounds = Rect(0, 25, 1440, 875); });
    }
};

TEST_F(DockWorkAreaTests, ZoomedWindowEndsAtTheDocksEdge) {
    auto id = windowReachingUnderTheDock();
    zoom(id);
    // The trim waits about 0.2 seconds: nothing has happened at 0.19, and by 0.21 the height is
    // 810 - 25 = 785.
    clock.advance(0.19);
    EXPECT_EQ(server.window(id)->bounds.height(), 875);
    clock.advance(0.02);
    EXPECT_EQ(server.window(id)->bounds, Rect(0, 25, 1440, 785));
}

TEST_F(DockWorkAreaTests, WindowDraggedThereIsLeftAloneAndOneResizedWithTheMouseIsTrimmedOnRelease) {
    auto id = windowReachingUnderTheDock();
    buttonDown = true;
    // Ends at 600 + 400 = 1000, well past the strip, but the size is unchanged, so it counts as a
    // move and not as a resize.
    server.update(id, [](SimulatedWindow& w) { w.bounds.origin.y = 600; }); // moved by its title bar
    clock.advance(1);
    buttonDown = false;
    clock.advance(1);
    EXPECT_EQ(server.window(id)->bounds.origin.y, 600);

    buttonDown = true;
    // The height grows from 400 to 590, so this is a resize, ending at 890. The trim holds off
    // while the button is down; after the release the height becomes 810 - 300 = 510.
    server.update(id, [](SimulatedWindow& w) { w.bounds = Rect(100, 300, 600, 590); });
    clock.advance(1);
    EXPECT_EQ(server.window(id)->bounds.height(), 590);
    buttonDown = false;
    clock.advance(0.2);
    EXPECT_EQ(server.window(id)->bounds, Rect(100, 300, 600, 510));
    // The trim's own resize settles without a further change.
    clock.advance(1);
    EXPECT_EQ(workArea->pendingCount(), 0u);
    EXPECT_EQ(server.window(id)->bounds, Rect(100, 300, 600, 510));
}

TEST_F(DockWorkAreaTests, NonStandardFullScreenAndMinimizedWindowsAreUntouched) {
    auto panel = windowReachingUnderTheDock("AXDialog");
    auto full = windowReachingUnderTheDock();
    server.update(full, [](SimulatedWindow& w) { w.fullScreen = true; });
    auto minimized = windowReachingUnderTheDock();
    server.update(minimized, [](SimulatedWindow& w) { w.minimized = true; });
    // The full-screen and minimized states must have reached the watcher before the zoom, or it
    // would judge ordinary windows.
    clock.advance(1);
    for (auto id : {panel, full, minimized})
        zoom(id);
    clock.advance(1);
    for (auto id : {panel, full, minimized})
        EXPECT_EQ(server.window(id)->bounds.height(), 875) << id;
}

TEST_F(DockWorkAreaTests, PendingWorkIsKeyedByAppAndWindow) {
    auto first = windowReachingUnderTheDock();
    auto second = windowReachingUnderTheDock();
    zoom(first);
    zoom(second);
    // Delivers the changes without letting the delay pass. Both windows share one pid, so a count
    // of 2 shows that the second did not replace the first.
    clock.runDue();
    EXPECT_EQ(workArea->pendingCount(), 2u);
    clock.advance(0.3);
    EXPECT_EQ(server.window(first)->bounds.height(), 785);
    EXPECT_EQ(server.window(second)->bounds.height(), 785);
}

TEST_F(DockWorkAreaTests, MinimizingPostsThePidWhateverTheSetting) {
    // Turned off after SetUp had turned it on: the minimize notification must still go out, while
    // the later zoom is not trimmed.
    defaults->set(DockSettings::keepWindowsClear.name, false);
    auto id = windowReachingUnderTheDock();
    std::vector<std::int32_t> pids;
    auto token =
        NotificationCenter::shared().observe(DockWorkArea::windowMinimizedNotification, [&](const Notification& note) {
            if (auto pid = note.info<std::int32_t>("pid"))
                pids.push_back(*pid);
        });
    server.update(id, [](SimulatedWindow& w) { w.minimized = true; });
    clock.runDue();
    EXPECT_EQ(pids, std::vector<std::int32_t>{app->processIdentifier()});
    zoom(id);
    clock.advance(1);
    EXPECT_EQ(server.window(id)->bounds.height(), 875);
}

} // namespace
} // namespace harbex::testing
