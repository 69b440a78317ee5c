/*
 * Runs the application as a forked child inside a headless compositor and judges it from outside,
 * by comparing screenshots and polling its process state. The compositor, its X display and the
 * virtual pointer must be up before the dock is forked, because the child gets both display names
 * through its environment. The process id in app ties starting, polling and stopping together: a
 * positive value means a child not yet reaped. Screenshots feed the pixel comparisons at the end,
 * which find the bar and tell when the launcher has opened and come to rest.
 */
#include "App/Assembled/Wayland/Support/DockOnSway.h"

#include "Support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace harbex::testing {

using namespace std::chrono_literals;

void DockOnSway::startSway(const std::vector<std::string>& configuration) {
    if (sway.running())
        sway.stop();
    HeadlessSway::Options options;
    options.width = outputWidth;
    options.height = outputHeight;
    // Qt draws the settings window and the assistant on X11: XWayland, started
    // when the first X client connects.
    options.configuration = {"xwayland enable"};
    options.configuration.insert(options.configuration.end(), configuration.begin(), configuration.end());
    if (!sway.start(options))
        GTEST_SKIP() << sway.whyNot();
    if (!std::filesystem::exists("/usr/bin/Xwayland"))
        GTEST_SKIP() << "Xwayland is missing (scripts/setup.sh installs it)";
    // Sway names its X display to the programs it starts.
    const std::string envFile = runtime / "sway-environment";
    ASSERT_TRUE(sway.command("exec env > " + envFile));
    // Cleared so that a restart can't end the wait below with the previous compositor's display.
    xDisplay.clear();
    // The command runs on its own time, so the file may be missing or half written at first; each
    // round reads it afresh. "DISPLAY=" is 8 characters, so "DISPLAY=:1" yields ":1", and a
    // WAYLAND_DISPLAY line doesn't match the prefix.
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

// Clients go before the compositor they are connected to. This also runs after a skipped or failed
// set-up, where stopDock returns at once.
void DockOnSway::TearDown() {
    stopDock();
    pointer.reset();
    sway.stop();
}

void DockOnSway::startDock(const std::map<std::string, std::string>& settings,
                           const std::map<std::string, std::string>& environment) {
    std::ostringstream plist;
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          << "<key>onboardingCompleted</key><true/>";
    // Values go in unescaped as property list elements, so a caller passes "<true/>" and not
    // "true".
    for (const auto& [key, value] : settings)
        plist << "<key>" << key << "</key>" << value;
    plist << "</dict></plist>\n";
    home.file("Library/Preferences/QZ.Harbex.plist", plist.str());
    ::chmod(appRuntime.path.c_str(), 0700);
    const std::string log = home / "app.log";
    // A full path, because the child's XDG_RUNTIME_DIR is a different folder and a bare socket
    // name would be looked up there.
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
        // Applied last, so a test can override any variable set above.
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(HARBEX_APP_PATH, HARBEX_APP_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Proves only that the fork worked. If the program can't be executed, the child exits with
    // 127, which appExited reports later.
    ASSERT_GT(app, 0);
}

void DockOnSway::stopDock() {
    // Also keeps -1 away from kill, which would take it as every process it may signal.
    if (app <= 0)
        return;
    ::kill(app, SIGTERM);
    int status = 0;
    // The polite signal goes to the application alone. After 10 seconds the whole process group is
    // killed; setsid in the child made its group id equal to app.
    if (!waitUntil([&] { return ::waitpid(app, &status, WNOHANG) == app; }, 10s, 20ms)) {
        ::kill(-app, SIGKILL);
        ::waitpid(app, &status, 0);
    }
    app = -1;
}

std::string DockOnSway::appLog() const {
    std::ifstream in(home / "app.log");
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reaps the child, so status is filled only by the one call that sees it end; later calls return
// true and leave it untouched. It is also true when nothing was started.
bool DockOnSway::appExited(int* status) {
    int got = 0;
    if (app > 0 && ::waitpid(app, &got, WNOHANG) == app) {
        app = -1;
        if (status)
            *status = got;
    }
    return app <= 0;
}

QImage DockOnSway::screenshot(const std::string& name, bool withPointer) {
    const std::string path = shots / (name + ".png");
    if (withPointer) {
        // grim draws the pointer only when asked; this process names the compositor.
        const std::string command = "grim -c '" + path + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
    } else if (!sway.screenshot(path)) {
        return {};
    }
    QImage image(QString::fromStdString(path));
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    std::filesystem::copy_file(path, std::string(HARBEX_TEST_ARTIFACT_DIR) + "/wayland-" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    // Four bytes per pixel, which differingPart relies on when it reads rows as QRgb.
    return image.convertToFormat(QImage::Format_RGB32);
}

QRect DockOnSway::waitForTheDock() {
    QRect bar, last;
    waitUntil(
        [&] {
            if (appExited())
                return true;
            // The new picture is measured first, then the old bar moves to last. Widths of 0, 600,
            // 640, 640 end the wait at the fourth picture; the width test keeps two empty results
            // from counting as settled.
            last = std::exchange(bar, drawnAtTheBottom(screenshot("dock")));
            return bar.width() > 200 && bar == last;
        },
        40s, 200ms);
    return bar;
}

QImage DockOnSway::openTheLauncher(const QRect& bar, const QImage& before) {
    // The launcher's tile comes first on the bar.
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y() - 2);
    pointer->moveTo(bar.left() + bar.height() / 2, bar.center().y());
    pointer->click();
    // Stops short of the bar, so its own changes don't count. With the bar's top at 700 this
    // covers rows 0 to 689, or 160 × 87 = 13920 sampled points, of which more than 2000 must
    // change.
    const QRect above(0, 0, outputWidth, bar.top() - 10);
    QImage open;
    if (!waitUntil(
            [&] {
                open = screenshot("launcher");
                return !open.isNull() && differences(open, before, above) > 2000;
            },
            20s, 200ms))
        return {};
    // Settled: two pictures alike (but for a blinking caret).
    waitUntil(
        [&] {
            const QImage again = screenshot("launcher");
            const bool settled = differences(again, open, above) == 0;
            open = again;
            return settled;
        },
        5s, 200ms);
    return open;
}

QRect drawnAtTheBottom(const QImage& image, int depth) {
    if (image.isNull())
        return {};
    // Rows are counted from the bottom: 800 high with a depth of 200 scans 600 to 799, so depth
    // must not exceed the height. Separate drawn parts merge into one rectangle.
    const QRgb background = image.pixel(0, 0);
    QRect drawn;
    for (int y = image.height() - depth; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                drawn |= QRect(x, y, 1, 1);
    return drawn;
}

QRect differingPart(const QImage& a, const QImage& b, const QRect& area) {
    QRect part;
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return part;
    const QRect inside = area.intersected(a.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (rowA[x] != rowB[x])
                part |= QRect(x, y, 1, 1);
    }
    return part;
}

// Unlike differingPart, this neither clips the area nor checks for null, so the area must lie
// inside both pictures. Zero means only that the sampled points agree.
int differences(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

} // namespace harbex::testing
