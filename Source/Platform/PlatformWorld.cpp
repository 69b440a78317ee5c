#include "Platform/PlatformWorld.h"

#include "Foundation/AppPlaces.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopBus.h"
#include "Platform/LauncherEntries.h"
#include "Platform/NetworkManagerWifi.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/WaylandToplevels.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/X11Desktop.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace harbex::PlatformWorld {

namespace {

std::atomic<Kind>& chosen() {
    static std::atomic<Kind> kind{Kind::demo};
    return kind;
}

const Log& worldLog() {
    static const Log worldLog = Log::make("World");
    return worldLog;
}

std::atomic<bool>& onlyXWayland() {
    static std::atomic<bool> only{false};
    return only;
}

bool hasDesktopSession() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return WaylandToplevels::isWaylandSession();
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP"); desktop && *desktop)
        return true;
    auto x11 = X11Desktop::connect();
    return x11 && x11->hasWindowManager();
}

} // namespace

std::vector<Display> displaysOf(const std::vector<X11Monitor>& monitors) {
    std::vector<Display> displays;
    for (const auto& monitor : monitors) {
        Display display;
        display.id = int(displays.size()) + 1;
        display.name = monitor.name;
        display.frame = monitor.frame;
        display.isMain = displays.empty(); // the primary monitor comes first
        display.isBuiltIn = monitor.builtIn;
        displays.push_back(std::move(display));
    }
    return displays;
}

void followDisplays(X11Desktop& desktop, SimulatedWorld& world) {
    desktop.followMonitors([&world](std::vector<X11Monitor> monitors) {
        MainQueue::shared().post([&world, monitors = std::move(monitors)] {
            auto displays = displaysOf(monitors);
            if (!displays.empty())
                world.setDisplays(std::move(displays));
        });
    });
}

Kind choose() {
    if (const char* named = std::getenv("HARBEX_WORLD"); named && *named) {
        if (std::string_view(named) == "desktop")
            return Kind::desktop;
        return Kind::demo;
    }
    if (!hasDesktopSession())
        return Kind::demo;
    return DesktopApps::shared()->listed().empty() ? Kind::demo : Kind::desktop;
}

Kind current() { return chosen().load(); }

bool isDesktop() { return current() == Kind::desktop; }

namespace {
std::atomic<bool>& placesChosen() {
    static std::atomic<bool> chosenOnce{false};
    return chosenOnce;
}
} // namespace

void choosePlaces() {
    if (placesChosen())
        return;
    const Kind kind = choose();
    chosen() = kind;
    placesChosen() = true;
    if (kind != Kind::desktop) {
        AppPlaces::setLayout(AppPlaces::Layout::library);
        return;
    }
    ::setenv("HARBEX_WORLD", "desktop", 1);
    AppPlaces::setLayout(AppPlaces::Layout::xdg);
    if (auto adopted = AppPlaces::adoptLibraryCopy(); !adopted)
        worldLog().error("Couldn't bring the settings and data from ~/Library over: " + adopted.error().message);
}

void setCurrentForTesting(Kind kind) { chosen() = kind; }

Status load() {
    const Kind kind = placesChosen() ? current() : choose();
    chosen() = kind;
    auto& world = SimulatedWorld::shared();
    // The simulated macOS Dock, Finder and Keychain come from the world file in both worlds.
    auto loaded = world.loadDefault();
    if (kind == Kind::demo)
        return loaded;
    worldLog().info("Running on the desktop: its applications and windows are the user's own.");
    world.setRunningAtStart({});
    // The simulated macOS Dock keeps no demo apps: the dock starts with the Finder alone.
    auto seeds = world.preferenceSeeds();
    if (auto dock = seeds.find("com.apple.dock"); dock != seeds.end()) {
        dock->second.erase("persistent-apps");
        dock->second.erase("recent-apps");
        world.setPreferenceSeeds("com.apple.dock", dock->second);
    }
    // Any client of the X server reads, arranges and captures other windows:
    // there is nothing to grant. Previews still wait for the "windowPreviews" setting.
    world.setPermission(Permission::accessibility, PermissionStatus::allowed);
    world.setPermission(Permission::screenRecording, PermissionStatus::allowed);
    // Nothing withholds the user's own files from the user's programs either.
    world.setPermission(Permission::fullDiskAccess, PermissionStatus::allowed);
    // The machine's displays and network are its own, not the world file's.
    world.setWifiNetwork(std::nullopt);
    if (auto x11 = X11Desktop::connect()) {
        auto displays = displaysOf(x11->monitors());
        if (displays.empty()) {
            // Without RandR's monitors the X screen is one display; whether it is built in is unknown.
            const X11Snapshot shot = x11->read();
            if (shot.screen.width > 0)
                displays = {Display{1, "Display", Rect(0, 0, shot.screen.width, shot.screen.height), 1, true, false}};
        }
        if (!displays.empty())
            world.setDisplays(std::move(displays));
    }
    return loaded;
}

void start(Workspace& workspace, WindowServer& server, ScreenCapture& capture,
           std::function<std::uint32_t()> userTime) {
    workspace.opensWithDesktopDefaults = true;
    if (current() == Kind::demo) {
        workspace.startWorld();
        return;
    }
    std::shared_ptr<X11Desktop> x11 = X11Desktop::connect();
    std::shared_ptr<WaylandToplevels> wayland = WaylandToplevels::connect();
    if (x11) {
        x11->setUserTime(std::move(userTime));
        followDisplays(*x11, SimulatedWorld::shared());
    }
    if (wayland) {
        // The compositor lists every window, XWayland's too, but gives no
        // window's pixels: the cards show titles and icons.
        capture.setPicturesUnavailable(true);
        workspace.followDesktop(wayland, server);
    } else {
        if (!x11)
            worldLog().error("The X server can’t be reached: the desktop's windows are not followed.");
        else
            capture.setPixelSource(
                [x11](std::uint32_t window, int width, int height) { return x11->capture(window, width, height); });
        if (WaylandToplevels::isWaylandSession()) {
            onlyXWayland() = true;
            worldLog().info("The compositor lists no windows: only the apps that run through XWayland are seen.");
        }
        workspace.followDesktop(x11, server);
    }
    // The Wi-Fi network, where NetworkManager runs; unknown otherwise.
    static NetworkManagerWifi wifi(DesktopBus::system());
    wifi.start([](std::optional<std::string> network) { SimulatedWorld::shared().setWifiNetwork(std::move(network)); });
    if (auto listening = LauncherEntries::shared().start(); !listening)
        worldLog().error(listening.error().message);
}

bool listsOnlyXWaylandWindows() { return onlyXWayland(); }

} // namespace harbex::PlatformWorld
