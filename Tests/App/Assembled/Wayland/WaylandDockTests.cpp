// The dock on a Wayland compositor: the application, as main starts it, run on
// a headless sway of the test's own (with XWayland for Qt's windows), looked at
// through sway's IPC and grim and moved with a virtual pointer.

#include "App/Assembled/Wayland/Support/VirtualKeyboard.h"
#include "App/Assembled/Wayland/Support/VirtualPointer.h"
#include "Support/HeadlessSway.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;

constexpr int outputWidth = 1280;
constexpr int outputHeight = 800;

class WaylandDock : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessSway::Options options;
        options.width = outputWidth;
        options.height = outputHeight;
        // Qt draws the settings window and the assistant on X11: XWayland, started
        // when the first X client connects.
        options.configuration = {"xwayland enable"};
        if (!sway.start(options))
            GTEST_SKIP() << sway.whyNot();
        if (!std::filesystem::exists("/usr/bin/Xwayland"))
            GTEST_SKIP() << "Xwayland is missing (scripts/setup.sh installs it)";
        // Sway names its X display to the programs it starts.
        const std::string envFile = runtime / "sway-environment";
        ASSERT_TRUE(sway.command("exec env > " + envFile));
        ASSERT_TRUE(waitUntil(
            [&] {
                std::ifstream in(envFile);
                std::string line;
                while (std::getline(in, line))
                    if (line.starts_with("DISPLAY="))
                        xDisplay = line.substr(8);
                return !xDisplay.empty();
            },
            10s, 20ms));
        // The seat has a pointer before the dock starts, as a desktop's has: the dock
        // takes its pointer when it connects.
        pointer = std::make_unique<VirtualPointer>(outputWidth, outputHeight);
        ASSERT_TRUE(pointer->ready()) << pointer->whyNot();
    }

    void TearDown() override {
        stopDock();
        pointer.reset();
        sway.stop();
    }

    // Starts the application as a user of this desktop would: a home whose setup is
    // done (with `settings` beside), its own runtime folder, this compositor and its
    // XWayland, and `environment` on top.
    void startDock(const std::map<std::string, std::string>& settings = {},
                   const std::map<std::string, std::string>& environment = {}) {
        std::ostringstream plist;
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              << "<key>onboardingCompleted</key><true/>";
        for (const auto& [key, value] : settings)
            plist << "<key>" << key << "</key>" << value;
        plist << "</dict></plist>\n";
        home.file("Library/Preferences/QZ.Harbex.plist", plist.str());
        ::chmod(appRuntime.path.c_str(), 0700);
        const std::string log = home / "app.log";
        const std::string wayland = sway.runtimeFolder() + "/" + sway.waylandDisplay();
        app = ::fork();
        if (app == 0) {
            ::setsid();
            ::setenv("HOME", home.path.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", appRuntime.path.c_str(), 1);
            ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
            ::setenv("DISPLAY", xDisplay.c_str(), 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("HARBEX_BACKEND");
            ::unsetenv("QT_QPA_PLATFORM");
            ::unsetenv("SWAYSOCK");
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(HARBEX_APP_PATH, HARBEX_APP_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(app, 0);
    }

    void stopDock() {
        if (app <= 0)
            return;
        ::kill(app, SIGTERM);
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(app, &status, WNOHANG) == app; }, 10s, 20ms)) {
            ::kill(-app, SIGKILL);
            ::waitpid(app, &status, 0);
        }
        app = -1;
    }

    std::string appLog() const {
        std::ifstream in(home / "app.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    bool appExited(int* status = nullptr) {
        int got = 0;
        if (app > 0 && ::waitpid(app, &got, WNOHANG) == app) {
            app = -1;
            if (status)
                *status = got;
            return true;
        }
        return app <= 0;
    }

    QImage screenshot(const std::string& name) {
        const std::string path = shots / (name + ".png");
        if (!sway.screenshot(path))
            return {};
        QImage image(QString::fromStdString(path));
        // Kept for a look when a test fails.
        std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
        std::filesystem::copy_file(path, std::string(HARBEX_TEST_ARTIFACT_DIR) + "/wayland-" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The part of the bottom of the screen drawn in something else than the
    // desktop's background (the colour of the top left corner, where nothing is).
    static QRect drawnAtTheBottom(const QImage& image, int depth = 200) {
        if (image.isNull())
            return {};
        const QRgb background = image.pixel(0, 0);
        QRect drawn;
        for (int y = image.height() - depth; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
        return drawn;
    }

    // Waits until the dock's bar shows at the bottom edge, settled (the same in two
    // pictures in a row); its rectangle on the screen.
    QRect waitForTheDock() {
        QRect bar, last;
        waitUntil(
            [&] {
                if (appExited())
                    return true;
                last = std::exchange(bar, drawnAtTheBottom(screenshot("dock")));
                return bar.width() > 200 && bar == last;
            },
            40s, 200ms);
        return bar;
    }

    HeadlessSway sway;
    TemporaryFolder home{"harbex-wayland-home"};
    TemporaryFolder appRuntime{"harbex-wayland-runtime"};
    TemporaryFolder runtime{"harbex-wayland-test"};
    TemporaryFolder shots{"harbex-wayland-shots"};
    std::string xDisplay;
    std::unique_ptr<VirtualPointer> pointer;
    pid_t app = -1;
};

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

// How many sampled pixels of `area` differ between two pictures of the screen.
int differences(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

TEST_F(WaylandDock, TheOpenLauncherTakesTheKeysItsSearchShowsWhatIsTypedAndEscapeClosesIt) {
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-typing");
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y() - 2);
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y());
    pointer->click();
    const QRect above(0, 0, outputWidth, bar.top() - 10);
    QImage open;
    ASSERT_TRUE(waitUntil(
        [&] {
            open = screenshot("launcher-before-typing");
            return !open.isNull() && differences(open, before, above) > 2000;
        },
        20s, 200ms))
        << appLog();
    // Settled: two pictures alike.
    waitUntil(
        [&] {
            const QImage again = screenshot("launcher-before-typing");
            const bool settled = differences(again, open, above) == 0;
            open = again;
            return settled;
        },
        5s, 200ms);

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
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y() - 2);
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y());
    pointer->click();
    const QRect above(0, 0, outputWidth, bar.top() - 10);
    QImage open;
    ASSERT_TRUE(waitUntil(
        [&] {
            open = screenshot("launcher-before-holding");
            return !open.isNull() && differences(open, before, above) > 2000;
        },
        20s, 200ms))
        << appLog();
    waitUntil(
        [&] {
            const QImage again = screenshot("launcher-before-holding");
            const bool settled = differences(again, open, above) == 0;
            open = again;
            return settled;
        },
        5s, 200ms);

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
