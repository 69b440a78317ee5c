/*
 * Feeds hand-built window values to the coverage rules, so no window system is asked. Two tests
 * settle whether a window fills the dock's screen, from its owner, layer and bounds or from the
 * window manager's own state flag. The last test sorts out which windows count as lying over the
 * dock, then asks whether one point falls under a covering rectangle. Where a rule takes a list, a
 * row goes in alone as a one-element span, so its result depends on that window and no other.
 */
#include "Dock/Views/Panel/DockCoverage.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using DockCoverage::Window;

Window window(int pid, Rect bounds, int layer = 0, std::string owner = "Player") {
    // Alpha and the own flags keep their Window defaults here; a test that needs others sets them
    // on the result.
    Window w;
    w.ownerPID = pid;
    w.ownerName = owner;
    w.layer = layer;
    w.bounds = bounds;
    return w;
}

// A 1440 × 900 screen with a 25-point menu bar; the front app is 42.
TEST(DockCoverage, TheFrontAppIsFullScreenOnlyWhenItsWindowFillsTheScreenBelowTheMenuBar) {
    struct Case {
        const char* name;
        Window w;
        bool full;
    };
    // The width may fall short by one point inclusive: 1439 passes and 1438.5 fails. In the 25.6
    // row the bottom still lands on 900 (25.6 + 874.4), so the top edge alone decides it.
    const Case cases[] = {
        {"fills the screen below the menu bar", window(42, Rect(0, 25, 1440, 875)), true},
        {"fills it all", window(42, Rect(0, 0, 1440, 900)), true},
        {"more than a point narrower", window(42, Rect(0, 25, 1438.5, 875)), false},
        {"a point narrower", window(42, Rect(0, 25, 1439, 875)), true},
        {"top edge more than half a point below the menu bar", window(42, Rect(0, 25.6, 1440, 874.4)), false},
        {"another app's window", window(7, Rect(0, 0, 1440, 900)), false},
        {"a floating window", window(42, Rect(0, 0, 1440, 900), 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockCoverage::isFullScreen(std::span(&c.w, 1), 42, {1440, 900}, 25), c.full) << c.name;
}

TEST(DockCoverage, TheWindowManagersActiveWindowIsFullScreenOnTheDocksScreenOnly) {
    const Rect first{0, 0, 1440, 900};
    struct Case {
        const char* name;
        bool state;
        Rect frame;
        bool expected;
    };
    // The state flag and the frame must both agree. The second screen begins at x 1440, where the
    // first ends, and the last frame overhangs by 4 points on all four sides.
    const Case cases[] = {
        {"full screen on the first screen", true, {0, 0, 1440, 900}, true},
        {"full screen on a screen to its right", true, {1440, 0, 1920, 1080}, false},
        {"maximised, not full screen", false, {0, 0, 1440, 900}, false},
        {"a full-screen window a little off its screen still counts", true, {-4, -4, 1448, 908}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockCoverage::activeWindowIsFullScreen(c.state, c.frame, first), c.expected) << c.name;
}

TEST(DockCoverage, WindowsThatCoverTheDock) {
    const Rect screen(0, 0, 1440, 900);
    struct Case {
        const char* name;
        Window w;
        bool covers;
    };
    Window settings = window(1, Rect(100, 500, 600, 380), 0, "Harbex");
    settings.own = settings.ownTitled = true;
    Window popup = window(1, Rect(100, 500, 600, 380), 21, "Harbex");
    popup.own = true;
    Window faded = window(7, Rect(100, 500, 600, 380));
    faded.alpha = 0.01;
    Window unnamed = window(7, Rect(100, 500, 600, 380));
    unnamed.ownerName.reset();
    // Size separates the two windows on layer 25: the one from -1 to 1441 spans the whole screen
    // and is ignored, the 400 × 200 one counts.
    const Case cases[] = {
        {"our settings window", settings, true},
        {"our popup panel", popup, false},
        {"the system's Dock", window(7, Rect(0, 800, 1440, 100), 20, "Dock"), false},
        {"the window server", window(7, Rect(0, 800, 1440, 100), 20, "Window Server"), false},
        {"a nearly transparent window", faded, false},
        {"no owner name", unnamed, false},
        {"a dragged image", window(7, Rect(0, 800, 100, 100), DockCoverage::draggingLevel), false},
        {"an overlay over the whole screen", window(7, Rect(-1, -1, 1442, 902), 25), false},
        {"a floating window over part of it", window(7, Rect(0, 700, 400, 200), 25), true},
        {"a normal window", window(7, Rect(0, 700, 400, 200)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockCoverage::covering(std::span(&c.w, 1), std::span(&screen, 1)).size(), c.covers ? 1u : 0u)
            << c.name;

    // The rectangle spans 0 to 400 across and 700 to 900 down, so x 200 is inside and x 500 is
    // past its right edge.
    const std::vector<Rect> rects{Rect(0, 700, 400, 200)};
    EXPECT_TRUE(DockCoverage::isCovered({200, 100}, 900, rects)) << "y up: 100 above the bottom is 800 down";
    EXPECT_FALSE(DockCoverage::isCovered({500, 100}, 900, rects));
}

} // namespace
} // namespace harbex
