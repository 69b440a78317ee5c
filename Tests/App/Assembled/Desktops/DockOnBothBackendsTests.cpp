// The dock as a user meets it on either kind of desktop: the application, as
// main starts it, run as a child process on an X11 desktop of the test's own
// (Xvfb and openbox) and on a Wayland one (a headless sway), each case with the
// same steps and the same expectations on both. What the dock keeps of the
// screen is read as the window manager or compositor reports it, what it draws
// from pictures of the screen.

#include "App/Assembled/Desktops/Support/TestDesktop.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;
using Kind = TestDesktop::Kind;

constexpr int screenWidth = TestDesktop::width;
constexpr int screenHeight = TestDesktop::height;

// How many sampled pixels of `area` differ between two pictures of the screen.
int differences(const QImage& a, const QImage& b, const QRect& area, int step = 8) {
    if (a.isNull() || b.isNull())
        return -1;
    int changed = 0;
    for (int y = std::max(0, area.top()); y <= std::min(area.bottom(), a.height() - 1); y += step)
        for (int x = std::max(0, area.left()); x <= std::min(area.right(), a.width() - 1); x += step)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

class DockOnADesktop : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        desktop = TestDesktop::make(GetParam());
        if (!desktop->start())
            GTEST_SKIP() << desktop->whyNot();
    }

    void TearDown() override {
        stopDock();
        if (desktop)
            desktop->stop();
    }

    // Starts the application as a user of this desktop would: a home whose setup is
    // done (with `settings` beside), its own runtime folder and the desktop's displays.
    void startDock(const std::map<std::string, std::string>& settings = {}) {
        std::ostringstream plist;
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              << "<key>onboardingCompleted</key><true/>";
        for (const auto& [key, value] : settings)
            plist << "<key>" << key << "</key>" << value;
        plist << "</dict></plist>\n";
        home.file("Library/Preferences/QZ.Harbex.plist", plist.str());
        ::chmod(appRuntime.path.c_str(), 0700);
        const std::string log = home / "app.log";
        auto environment = desktop->environment();
        app = ::fork();
        if (app == 0) {
            ::setsid();
            ::setenv("HOME", home.path.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", appRuntime.path.c_str(), 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::setenv("HARBEX_WORLD", "desktop", 1);
            for (const char* name : {"HARBEX_BACKEND", "QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                     "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
                ::unsetenv(name);
            for (const auto& [name, value] : environment)
                value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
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

    bool appExited() {
        if (app > 0 && ::waitpid(app, nullptr, WNOHANG) == app)
            app = -1;
        return app <= 0;
    }

    std::string appLog() const {
        std::ifstream in(home / "app.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    QImage screenshot(const std::string& name) {
        const std::string label = std::string(nameOf(GetParam())) + "-" + name;
        const QImage image = desktop->screenshot(shots / (label + ".png"));
        // Kept for a look when a test fails.
        std::error_code ignored;
        std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR, ignored);
        std::filesystem::copy_file(shots / (label + ".png"),
                                   std::string(HARBEX_TEST_ARTIFACT_DIR) + "/both-" + label + ".png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        return image;
    }

    // The part of the bottom of the screen drawn in something else than the
    // desktop's background (the colour of the top left corner, where nothing is).
    static QRect drawnAtTheBottom(const QImage& image, int depth = 200, std::optional<QRgb> behind = {}) {
        if (image.isNull())
            return {};
        const QRgb background = behind.value_or(image.pixel(0, 0));
        QRect drawn;
        for (int y = image.height() - depth; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
        return drawn;
    }

    // Waits until the dock's bar shows at the bottom edge, settled (the same in two
    // pictures in a row); its rectangle on the screen.
    QRect waitForTheDock(const std::string& name = "dock") {
        QRect bar, last;
        waitUntil(
            [&] {
                if (appExited())
                    return true;
                last = std::exchange(bar, drawnAtTheBottom(screenshot(name)));
                return bar.width() > 200 && bar == last;
            },
            40s, 200ms);
        return bar;
    }

    // Waits until the desktop leaves windows the screen down to `bottom` (its last row).
    bool waitForTheUsableBottom(const std::function<bool(int)>& wanted, int* seen) {
        return waitUntil(
            [&] {
                const auto area = desktop->usableArea();
                *seen = area ? area->bottom() : -1;
                return area && wanted(area->bottom());
            },
            20s, 50ms);
    }

    // A desktop entry of the user's for windows of `appId`, drawn with a solid
    // icon of `colour` so that its tile is found on the bar.
    void entry(const std::string& appId, const std::string& name, QColor colour) {
        const std::string icon = home / ("icon-" + appId + ".png");
        QImage picture(128, 128, QImage::Format_ARGB32);
        picture.fill(colour);
        picture.save(QString::fromStdString(icon));
        home.file(".local/share/applications/" + appId + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name +
                                                                         "\nExec=/bin/sleep 1000000\nIcon=" + icon +
                                                                         "\nStartupWMClass=" + appId + "\n");
    }

    // The middle of what is drawn in (about) `colour` in the bottom of `image`.
    static std::optional<QPoint> findColour(const QImage& image, QColor colour) {
        QRect found;
        for (int y = std::max(0, image.height() - 200); y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel(image.pixel(x, y));
                if (std::abs(pixel.red() - colour.red()) < 24 && std::abs(pixel.green() - colour.green()) < 24 &&
                    std::abs(pixel.blue() - colour.blue()) < 24)
                    found |= QRect(x, y, 1, 1);
            }
        if (found.width() < 8 || found.height() < 8)
            return std::nullopt;
        return found.center();
    }

    void clickAt(int x, int y, bool right = false) {
        // Arriving from a pixel away, as a hand moves: the dock sees the pointer enter first.
        desktop->moveTo(x, y - 2);
        desktop->moveTo(x, y);
        desktop->click(right);
    }

    std::unique_ptr<TestDesktop> desktop;
    TemporaryFolder home{"harbex-both-home"};
    TemporaryFolder appRuntime{"harbex-both-runtime"};
    TemporaryFolder shots{"harbex-both-shots"};
    pid_t app = -1;
};

TEST_P(DockOnADesktop, ShowsAtTheBottomEdgeAboveWindowsAndKeepsItsStrip) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    EXPECT_GE(bar.bottom(), screenHeight - 20);
    EXPECT_NEAR(bar.center().x(), screenWidth / 2, 4);

    // The desktop leaves windows the screen above the bar, and not much less.
    int bottom = -1;
    EXPECT_TRUE(waitForTheUsableBottom([&](int last) { return last <= bar.top() && last > bar.top() - 60; }, &bottom))
        << "windows may reach row " << bottom << ", the bar starts at " << bar.top() << "\n"
        << appLog();

    // A window opened now leaves the bar drawn: it stays above windows.
    const QRgb background = screenshot("dock-alone").pixel(0, 0);
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes").has_value(); }, 20s, 50ms));
    const auto window = desktop->window("HarbexNotes");
    EXPECT_LE(window->frame.bottom(), bar.top()) << "a new window stops above the bar";
    EXPECT_EQ(drawnAtTheBottom(screenshot("dock-beside-window"), screenHeight - bar.top(), background).intersected(bar),
              bar);
}

TEST_P(DockOnADesktop, KeepsNoStripWhileItHidesAndComesOutAtTheEdge) {
    startDock({{"autoHide", "<true/>"}});
    QRect bar;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (appExited())
                return true;
            desktop->moveTo(screenWidth / 2, screenHeight - 1);
            bar = drawnAtTheBottom(screenshot("hiding-dock"));
            return bar.width() > 200;
        },
        40s, 300ms))
        << appLog();
    ASSERT_GT(bar.width(), 200) << appLog();
    int bottom = -1;
    EXPECT_TRUE(waitForTheUsableBottom([](int last) { return last == screenHeight - 1; }, &bottom))
        << "a hiding dock keeps no strip: windows may reach row " << bottom;
}

TEST_P(DockOnADesktop, ARunningAppIsATileAndAClickOnItActivatesItsWindow) {
    const QColor notesColour(255, 0, 255);
    entry("HarbexNotes", "Notes", notesColour);
    entry("HarbexOther", "Other", QColor(0, 200, 0));
    startDock();
    ASSERT_GT(waitForTheDock().width(), 200) << appLog();
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_GT(desktop->openWindow("HarbexOther", "Other"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes") && desktop->window("HarbexOther"); }, 20s, 50ms));

    // Its tile comes up on the bar, drawn with its entry's icon.
    std::optional<QPoint> tile;
    EXPECT_TRUE(waitUntil(
        [&] {
            tile = findColour(screenshot("running-tile"), notesColour);
            return tile.has_value();
        },
        20s, 200ms))
        << appLog();
    ASSERT_TRUE(tile);

    // Another window is in front; a click on the tile brings the app's.
    ASSERT_TRUE(desktop->focus("HarbexOther"));
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexOther")->focused; }, 10s, 50ms));
    // The bar settles after the other app's tile came up beside it.
    waitForTheDock("dock-with-tiles");
    tile = findColour(screenshot("running-tiles"), notesColour);
    ASSERT_TRUE(tile);
    clickAt(tile->x(), tile->y());
    EXPECT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes")->focused; }, 10s, 50ms)) << appLog();
}

// The card over a running app's tile (its window's picture on X11, its title and
// icon on Wayland) while the pointer rests on the tile, gone once it leaves.
TEST_P(DockOnADesktop, ARunningAppsCardShowsOverItsTileWhileThePointerRestsThere) {
    const QColor notesColour(255, 0, 255);
    entry("HarbexNotes", "Notes", notesColour);
    startDock({{"windowPreviews", "<true/>"}});
    ASSERT_GT(waitForTheDock().width(), 200) << appLog();
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes").has_value(); }, 20s, 50ms));
    std::optional<QPoint> tile;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = findColour(screenshot("card-tile"), notesColour);
            return tile.has_value();
        },
        20s, 200ms))
        << appLog();
    const QRect bar = waitForTheDock("card-dock");
    desktop->moveTo(screenWidth / 2, 100);
    const QImage before = screenshot("before-card");
    // Well above the tile's label, where only a card reaches.
    const QRect above(tile->x() - 80, bar.top() - 200, 160, 120);

    desktop->moveTo(tile->x(), tile->y() - 2);
    desktop->moveTo(tile->x(), tile->y());
    int changed = 0;
    EXPECT_TRUE(
        waitUntil([&] { return (changed = differences(screenshot("card"), before, above, 4)) > 200; }, 20s, 200ms))
        << changed << " points changed above the tile\n"
        << appLog();

    desktop->moveTo(screenWidth / 2, 100);
    EXPECT_TRUE(
        waitUntil([&] { return (changed = differences(screenshot("card-gone"), before, above, 4)) == 0; }, 20s, 200ms))
        << changed << "\n"
        << appLog();
}

TEST_P(DockOnADesktop, AFullScreenWindowHidesTheDockAndLeavingFullScreenBringsItBack) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    int bottom = -1;
    ASSERT_TRUE(waitForTheUsableBottom([&](int last) { return last <= bar.top(); }, &bottom)) << bottom;
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes").has_value(); }, 20s, 50ms));
    ASSERT_TRUE(desktop->focus("HarbexNotes"));
    ASSERT_TRUE(desktop->setFullScreen("HarbexNotes", true));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto window = desktop->window("HarbexNotes");
            return window && window->fullScreen && window->focused;
        },
        10s, 50ms));

    // Tucked away, the dock keeps no strip.
    EXPECT_TRUE(waitForTheUsableBottom([](int last) { return last == screenHeight - 1; }, &bottom))
        << "windows may reach row " << bottom << " while a window is full screen\n"
        << appLog();

    // Out of full screen, the dock is back where it was, and its strip.
    ASSERT_TRUE(desktop->setFullScreen("HarbexNotes", false));
    EXPECT_TRUE(waitForTheUsableBottom([&](int last) { return last <= bar.top(); }, &bottom)) << bottom;
    EXPECT_TRUE(
        waitUntil([&] { return drawnAtTheBottom(screenshot("dock-back")).intersected(bar) == bar; }, 20s, 200ms))
        << appLog();
}

TEST_P(DockOnADesktop, OverAFullScreenWindowTheDockComesOutAtTheEdgeAndGoesBackWhenThePointerLeaves) {
    desktop->moveTo(screenWidth / 2, 300);
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes").has_value(); }, 20s, 50ms));
    ASSERT_TRUE(desktop->focus("HarbexNotes"));
    ASSERT_TRUE(desktop->setFullScreen("HarbexNotes", true));
    int bottom = -1;
    ASSERT_TRUE(waitForTheUsableBottom([](int last) { return last == screenHeight - 1; }, &bottom)) << bottom;

    // Tucked away, the dock leaves the bottom of the screen to the window (drawn as
    // its middle is: a terminal with nothing in it).
    const QRect strip(0, bar.top(), screenWidth, bar.height());
    auto dockDrawn = [&](const std::string& name) {
        const QImage now = screenshot(name);
        if (now.isNull())
            return -1;
        const QRgb window = now.pixel(screenWidth / 2, screenHeight / 2);
        int drawn = 0;
        for (int y = strip.top(); y <= strip.bottom(); y += 4)
            for (int x = strip.left(); x <= strip.right(); x += 4)
                drawn += now.pixel(x, y) != window;
        return drawn;
    };
    int drawn = -1;
    EXPECT_TRUE(waitUntil([&] { return (drawn = dockDrawn("full-screen")) == 0; }, 10s, 200ms))
        << drawn << " points of the strip are drawn over the full-screen window\n"
        << appLog();

    // The pointer at the bottom edge brings the dock out over the window.
    EXPECT_TRUE(waitUntil(
        [&] {
            desktop->moveTo(screenWidth / 2, screenHeight - 1);
            return (drawn = dockDrawn("full-screen-dock-out")) > 1000;
        },
        20s, 300ms))
        << "only " << drawn << " points of the dock drawn at the edge\n"
        << appLog();

    // And it goes back once the pointer leaves it.
    desktop->moveTo(screenWidth / 2, 200);
    EXPECT_TRUE(waitUntil([&] { return (drawn = dockDrawn("full-screen-dock-back")) == 0; }, 20s, 200ms))
        << drawn << "\n"
        << appLog();
}

TEST_P(DockOnADesktop, OverAFullScreenWindowATilesMenuShowsOverItAndAClickElsewhereClosesIt) {
    desktop->moveTo(screenWidth / 2, 300);
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    ASSERT_GT(desktop->openWindow("HarbexNotes", "Notes"), 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->window("HarbexNotes").has_value(); }, 20s, 50ms));
    ASSERT_TRUE(desktop->focus("HarbexNotes"));
    ASSERT_TRUE(desktop->setFullScreen("HarbexNotes", true));
    int bottom = -1;
    ASSERT_TRUE(waitForTheUsableBottom([](int last) { return last == screenHeight - 1; }, &bottom)) << bottom;

    // What of `area` is drawn in something else than the window's middle (a terminal
    // with nothing in it).
    auto drawnOver = [&](const std::string& name, const QRect& area) {
        const QImage now = screenshot(name);
        if (now.isNull())
            return -1;
        const QRgb window = now.pixel(screenWidth / 2, screenHeight / 2);
        int drawn = 0;
        for (int y = std::max(0, area.top()); y <= std::min(area.bottom(), now.height() - 1); y += 4)
            for (int x = std::max(0, area.left()); x <= std::min(area.right(), now.width() - 1); x += 4)
                drawn += now.pixel(x, y) != window;
        return drawn;
    };
    const QRect strip(0, bar.top(), screenWidth, bar.height());
    int drawn = -1;
    // Out at the edge, and settled there (the same in two pictures in a row).
    QImage out, last;
    ASSERT_TRUE(waitUntil(
        [&] {
            desktop->moveTo(screenWidth / 2, screenHeight - 1);
            last = std::exchange(out, screenshot("full-screen-dock-out"));
            return (drawn = drawnOver("full-screen-dock-out", strip)) > 1000 && !last.isNull() &&
                   differences(out, last, strip, 4) == 0;
        },
        20s, 300ms))
        << "only " << drawn << " points of the dock drawn at the edge\n"
        << appLog();

    // A right click on a tile of the dock that came out opens its menu over the window.
    const int x = bar.left() + int(bar.height() * 1.5);
    const QRect above(x - 60, bar.top() - 120, 180, 110);
    ASSERT_EQ(drawnOver("full-screen-before-menu", above), 0);
    clickAt(x, bar.center().y(), true);
    EXPECT_TRUE(waitUntil([&] { return (drawn = drawnOver("full-screen-menu", above)) > 300; }, 20s, 200ms))
        << "only " << drawn << " points of the menu drawn over the full-screen window\n"
        << appLog();

    // A click on the window closes it, and the dock goes back.
    desktop->moveTo(screenWidth / 2, 200);
    desktop->click();
    EXPECT_TRUE(waitUntil([&] { return (drawn = drawnOver("full-screen-menu-closed", above)) == 0; }, 20s, 200ms))
        << drawn << "\n"
        << appLog();
    EXPECT_TRUE(waitUntil([&] { return (drawn = drawnOver("full-screen-menu-dock-back", strip)) == 0; }, 20s, 200ms))
        << drawn << "\n"
        << appLog();
}

TEST_P(DockOnADesktop, TheLauncherOpensFromItsTileShowsWhatIsTypedAndEscapeClosesIt) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage before = screenshot("before-launcher");
    // The launcher's tile comes first on the bar.
    clickAt(bar.left() + bar.height() / 2, bar.center().y());
    const QRect above(0, 0, screenWidth, bar.top() - 10);
    QImage open;
    ASSERT_TRUE(waitUntil(
        [&] {
            open = screenshot("launcher");
            return differences(open, before, above) > 2000;
        },
        20s, 200ms))
        << appLog();
    // Settled: two pictures alike.
    waitUntil(
        [&] {
            const QImage again = screenshot("launcher");
            return differences(std::exchange(open, again), again, above) == 0;
        },
        5s, 200ms);

    desktop->type("xterm");
    EXPECT_TRUE(waitUntil([&] { return differences(screenshot("launcher-typed"), open, above) > 100; }, 10s, 200ms))
        << "typing changed nothing in the launcher\n"
        << appLog();

    desktop->pressEscape();
    // Above the tile's label, which the pointer resting on the tile shows; the pointer
    // drawn where it was before is the only difference left.
    const QRect screen(0, 0, screenWidth, bar.top() - 80);
    EXPECT_TRUE(waitUntil([&] { return differences(screenshot("launcher-closed"), before, screen) < 10; }, 10s, 200ms))
        << appLog();
}

// A right click opens the menu of what is under it, above the bar, and a click
// outside the menu (on the bar's far end) closes it: a tile's over its icon, the
// bar's over the margin beside the icons.
struct MenuCase {
    const char* name;
    double tiles; // where the click lands, in tiles from the bar's left end
};

TEST_P(DockOnADesktop, ARightClickOpensAMenuAboveTheBarAndAClickElsewhereClosesIt) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    for (const MenuCase& menu : {MenuCase{"tile", 1.5}, MenuCase{"bar", 0.06}}) {
        SCOPED_TRACE(menu.name);
        const QImage before = screenshot(std::string("before-menu-") + menu.name);
        const int x = bar.left() + int(bar.height() * menu.tiles);
        clickAt(x, bar.center().y(), true);
        const QRect above(x - 60, bar.top() - 120, 180, 110);
        EXPECT_TRUE(
            waitUntil([&] { return differences(screenshot(std::string("menu-") + menu.name), before, above, 4) > 300; },
                      20s, 200ms))
            << appLog();

        clickAt(bar.right() - 4, bar.center().y());
        EXPECT_TRUE(waitUntil(
            [&] { return differences(screenshot(std::string("menu-closed-") + menu.name), before, above, 4) == 0; },
            20s, 200ms))
            << appLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DockOnADesktop, ::testing::Values(Kind::x11, Kind::wayland),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace harbex::testing
