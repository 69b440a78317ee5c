#pragma once

#include "Foundation/Geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace harbex {

struct X11Snapshot;

// One toplevel window of another client as the compositor lists it.
struct WaylandToplevel {
    std::uint32_t id = 0; // ours, numbered from 1 as the compositor announces them
    std::string title;
    std::string appId;
    bool activated = false;
    bool minimized = false;
    bool maximized = false;
    bool fullScreen = false;
    std::uint32_t parent = 0; // the toplevel this one is a dialog of, 0 for none
    // The process that shows it: named by KDE's list, else found (the wlroots
    // protocol does not say); 0 when none is.
    pid_t pid = 0;
    // Where it is: KDE's list gives every window's place; the wlroots protocol
    // gives none, but a full-screen window fills its output (its logical
    // rectangle), and other windows' frames are left empty.
    Rect frame;

    bool operator==(const WaylandToplevel&) const = default;
};

// The compositor's toplevel windows through the wlr foreign-toplevel protocol
// (sway, Hyprland, labwc, river, Wayfire and the other wlroots compositors), or
// where that is not offered, through KDE's window-management protocol (KWin,
// where it lets us bind it), on a connection of our own: a thread follows the
// list and hands it to `onChange` (on that thread) after each burst of changes,
// front to back (as the windows were last activated, or in KDE's stacking
// order). Windows KDE keeps off its task bar (panels, the desktop) are left
// out. Requests (activate, minimise, close) go to the compositor, which
// decides. Safe from any thread.
class WaylandToplevels {
public:
    // Whether the session is a Wayland one: $WAYLAND_DISPLAY names a compositor.
    static bool isWaylandSession();
    // None when no compositor answers at `display` (empty: $WAYLAND_DISPLAY, else
    // a name in $XDG_RUNTIME_DIR or a socket's path) or it offers neither list.
    static std::unique_ptr<WaylandToplevels> connect(const std::string& display = {});
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Reads the list and starts following; `onChange` gets the first list at
    // once, then one after every burst of changes, and an empty one when the
    // compositor goes away.
    void start(std::function<void(std::vector<WaylandToplevel>)> onChange);
    void stop();

    void activate(std::uint32_t toplevel);
    void minimize(std::uint32_t toplevel);
    void unminimize(std::uint32_t toplevel);
    void close(std::uint32_t toplevel);
    // Whether the compositor gives every window's place (KDE's list does, the
    // wlroots one gives none).
    bool givesPlaces() const;
    // The list as last handed on, and the active toplevel in it.
    std::vector<WaylandToplevel> toplevels() const;
    std::optional<std::uint32_t> activeWindow() const;

    // The list in the window manager's terms the workspace reads: each toplevel
    // an app window of its process, its app id standing for the window class
    // and the desktop entry it names, the active one active. Toplevels without
    // a process are left out.
    static X11Snapshot snapshotOf(const std::vector<WaylandToplevel>& toplevels);

    // The process of the user's that shows windows with `appId`: one started
    // with the app id among its arguments ("--app-id=…", "--class=…", or alone),
    // else one whose program is named like the app id or its last part
    // ("org.gnome.Nautilus": "nautilus"); of several, one not in `taken` (the
    // processes of other app ids), then the oldest. A process started on another
    // compositor than the one at `socket` (its WAYLAND_DISPLAY names another) is
    // none of its windows'. 0 when none is.
    static pid_t processForAppId(const std::string& appId, const std::set<pid_t>& taken, const std::string& socket = {},
                                 const std::string& processes = "/proc");
    // The compositor's socket that WAYLAND_DISPLAY `display` names, a name in
    // `runtimeFolder` or a path (empty: "wayland-0").
    static std::string socketPath(const std::string& display, const std::string& runtimeFolder);

    struct Connection;

private:
    explicit WaylandToplevels(std::unique_ptr<Connection> connection);
    void run();
    void post(std::function<void(Connection&)> job);

    std::unique_ptr<Connection> connection;
    std::function<void(std::vector<WaylandToplevel>)> onChange;
    mutable std::mutex mutex;
    std::vector<WaylandToplevel> latest;
    std::vector<std::function<void(Connection&)>> jobs;
    std::thread thread;
    int wake = -1;
    std::atomic<bool> stopping{false};
};

} // namespace harbex
