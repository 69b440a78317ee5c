// The dock on a Wayland compositor: the application, as main starts it, run on
// a headless sway of the test's own (with XWayland for Qt's windows), looked at
// through sway's IPC and grim and moved with a virtual pointer.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "Support/WaitUntil.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;

using WaylandDock = DockOnSway;

TEST_F(WaylandDock, IsDrawnAtTheBottomEdgeAndKeepsItsStripFromNewWindows) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    // At the edge, centred along it.
    EXPECT_GE(bar.bottom(), outputHeight - 20);
    EXPECT_NEAR(bar.center().x(), outputWidth / 2, 4);

    ASSERT_GT(sway.startFoot("harbex.test.terminal", "Notes"), 0);
    ASSERT_TRUE(sway.waitForWindow("harbex.test.terminal"));
    std::optional<HeadlessSway::Window> window;
    // Tiled over the whole workspace the compositor leaves free: it stops above the bar.
    ASSERT_TRUE(waitUntil(
        [&] {
            window = sway.window("harbex.test.terminal");
            return window && window->height > 0;
        },
        10s, 20ms));
    const int windowBottom = window->y + window->height;
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, outputWidth);
    EXPECT_LE(windowBottom, bar.top() + 1);
    EXPECT_GT(windowBottom, bar.top() - 60) << "the strip kept is far larger than the bar";

    // The bar is in the top layer: still drawn once the window is up beside it.
    const QRect after = drawnAtTheBottom(screenshot("dock-beside-window"), outputHeight - windowBottom);
    EXPECT_EQ(after.intersected(bar), bar.intersected(QRect(0, windowBottom, outputWidth, outputHeight)));
}

TEST_F(WaylandDock, KeepsNoStripWhileItHides) {
    startDock({{"autoHide", "<true/>"}});
    // Hidden, the dock shows when the pointer reaches the bottom edge.
    QRect bar;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (appExited())
                return true;
            pointer->moveTo(outputWidth / 2, outputHeight - 1);
            bar = drawnAtTheBottom(screenshot("hiding-dock"));
            return bar.width() > 200;
        },
        40s, 300ms))
        << appLog();
    ASSERT_GT(bar.width(), 200) << appLog();

    ASSERT_GT(sway.startFoot("harbex.test.terminal", "Notes"), 0);
    ASSERT_TRUE(sway.waitForWindow("harbex.test.terminal"));
    const auto window = sway.window("harbex.test.terminal");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->y + window->height, outputHeight) << "a hiding dock keeps no strip";
}

TEST_F(WaylandDock, AClickOnTheLauncherTileOpensTheLauncherOverTheScreen) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-launcher");
    // The launcher's tile comes first on the bar.
    const int tileX = bar.left() + bar.height() / 2;
    const int tileY = bar.center().y();
    pointer->moveTo(tileX, tileY - 2);
    pointer->moveTo(tileX, tileY);
    pointer->click();

    // The launcher covers the screen above the dock (in the overlay layer).
    int changed = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage now = screenshot("launcher");
            if (now.isNull())
                return false;
            changed = 0;
            for (int y = 40; y < outputHeight / 2; y += 10)
                for (int x = 40; x < outputWidth - 40; x += 10)
                    changed += now.pixel(x, y) != before.pixel(x, y);
            return changed > 1000;
        },
        20s, 200ms))
        << "pixels changed in the upper half: " << changed << "\n"
        << appLog();
}

TEST_F(WaylandDock, TheOpenLauncherTakesTheKeysItsSearchShowsWhatIsTypedAndEscapeClosesIt) {
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-typing");
    const QImage open = openTheLauncher(bar, before);
    ASSERT_FALSE(open.isNull()) << appLog();
    const QRect above(0, 0, outputWidth, bar.top() - 10);

    keyboard.type("xterm");
    QImage typed;
    EXPECT_TRUE(waitUntil(
        [&] {
            typed = screenshot("launcher-typed");
            return !typed.isNull() && differences(typed, open, above) > 100;
        },
        10s, 200ms))
        << "typing changed nothing in the launcher\n"
        << appLog();

    keyboard.press(KEY_ESC);
    // Above the tile's label, which the pointer resting on the tile shows; the pointer
    // drawn where it was before is the only difference left.
    const QRect screen(0, 0, outputWidth, bar.top() - 80);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage now = screenshot("launcher-closed-by-escape");
            return !now.isNull() && differences(now, before, screen) < 10;
        },
        10s, 200ms))
        << appLog();
}

// Keys held on our surfaces repeat as the compositor says (here soon and fast), so
// Backspace held down takes back all of "xterm", which one press would not.
TEST_F(WaylandDock, AKeyHeldInTheLauncherSearchRepeatsAtTheCompositorsPace) {
    ASSERT_TRUE(sway.command("input type:keyboard repeat_delay 50"));
    ASSERT_TRUE(sway.command("input type:keyboard repeat_rate 50"));
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-holding");
    const QImage open = openTheLauncher(bar, before);
    ASSERT_FALSE(open.isNull()) << appLog();
    const QRect above(0, 0, outputWidth, bar.top() - 10);

    keyboard.type("xterm");
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage typed = screenshot("launcher-typed-before-holding");
            return !typed.isNull() && differences(typed, open, above) > 100;
        },
        10s, 200ms))
        << appLog();

    // Held, not pressed again: only its repeats can take back more than the "m".
    keyboard.hold(KEY_BACKSPACE);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage now = screenshot("launcher-while-holding");
            return !now.isNull() && differences(now, open, above) < 10;
        },
        10s, 100ms))
        << "the held Backspace did not take the whole search back\n"
        << appLog();
    keyboard.letGo(KEY_BACKSPACE);
}

TEST_F(WaylandDock, ARightClickOnATileOpensItsMenuAboveTheBarAndAClickElsewhereClosesIt) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-menu");
    // The second tile, beside the launcher's.
    const int tileX = bar.left() + bar.height() * 3 / 2;
    const int tileY = bar.center().y();
    pointer->moveTo(tileX, tileY - 2);
    pointer->moveTo(tileX, tileY);
    pointer->click(true);

    // Just above the tile, where nothing was drawn.
    const QRect above(tileX - 60, bar.top() - 120, 120, 110);
    auto changedAbove = [&](const QImage& now) {
        int changed = 0;
        for (int y = above.top(); y <= above.bottom(); y += 4)
            for (int x = above.left(); x <= above.right(); x += 4)
                changed += now.pixel(x, y) != before.pixel(x, y);
        return changed;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage now = screenshot("menu");
            return !now.isNull() && changedAbove(now) > 300;
        },
        20s, 200ms))
        << appLog();

    pointer->moveTo(outputWidth / 2, 200);
    pointer->click();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage now = screenshot("menu-closed");
            return !now.isNull() && changedAbove(now) == 0;
        },
        20s, 200ms))
        << appLog();
}

TEST_F(WaylandDock, ForcedToX11ItRunsThroughXWayland) {
    startDock({}, {{"HARBEX_BACKEND", "x11"}});
    // The panel is an X window that sway manages: XWayland's, not a layer surface.
    bool onXWayland = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (appExited())
                return true;
            const auto tree = sway.tree();
            if (!tree)
                return false;
            std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
                if (node.value("shell", "") == "xwayland")
                    onXWayland = true;
                for (const char* children : {"nodes", "floating_nodes"})
                    if (node.contains(children))
                        for (const auto& child : node[children])
                            walk(child);
            };
            walk(*tree);
            return onXWayland;
        },
        40s, 200ms));
    EXPECT_TRUE(onXWayland) << appLog();
    // It says once that the desktop's own apps are out of its sight.
    EXPECT_NE(appLog().find("can't be listed"), std::string::npos) << appLog();
}

TEST_F(WaylandDock, AnUnknownBackendEndsTheStartAndSaysWhy) {
    startDock({}, {{"HARBEX_BACKEND", "mir"}});
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return appExited(&status); }, 20s, 20ms));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(appLog().find("x11 or wayland"), std::string::npos) << appLog();
}

} // namespace
} // namespace harbex::testing
