#pragma once

#include "Foundation/Geometry.h"
#include "Platform/ScreenCapture.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace harbex {

// One top-level window as the window manager lists it (EWMH).
struct X11Window {
    std::uint32_t id = 0;
    pid_t pid = 0;          // _NET_WM_PID, else the X server's record of the client; 0 when unknown
    std::string title;      // _NET_WM_NAME, else WM_NAME
    std::string wmClass;    // WM_CLASS: the class ("XTerm")
    std::string wmInstance; // and the instance ("xterm")
    std::string startupID;  // _NET_STARTUP_ID
    // The desktop entry the window names as its app: _GTK_APPLICATION_ID,
    // else _KDE_NET_WM_DESKTOP_FILE (either with or without ".desktop").
    std::string applicationID;
    Rect frame;                    // pixels of the root window, y down
    std::uint32_t desktop = 0;     // _NET_WM_DESKTOP; 0xFFFFFFFF on every desktop
    bool minimized = false;        // _NET_WM_STATE_HIDDEN
    bool fullScreen = false;       // _NET_WM_STATE_FULLSCREEN
    bool demandsAttention = false; // _NET_WM_STATE_DEMANDS_ATTENTION, or the urgency hint of WM_HINTS
    // An application window a task list shows: normal or dialog, not skipped.
    bool isAppWindow = true;

    bool operator==(const X11Window&) const = default;
};

// One monitor of the X screen as RandR lists it.
struct X11Monitor {
    std::string name; // the monitor's name (its output's, "eDP-1", "HDMI-1")
    Rect frame;       // pixels of the root window, y down
    bool primary = false;
    // A laptop's own panel: the monitor or one of its outputs is an embedded
    // connector (eDP, LVDS, DSI).
    bool builtIn = false;

    bool operator==(const X11Monitor&) const = default;
};

// A window's own icon, 32-bit ARGB pixels (not premultiplied) row by row.
struct X11Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// What the window manager shows at one moment.
struct X11Snapshot {
    std::vector<X11Window> windows; // front to back
    std::optional<std::uint32_t> active;
    std::uint32_t currentDesktop = 0;
    Size screen;              // the root window, pixels
    bool compositing = false; // a compositing manager owns _NET_WM_CM_S<screen>
    // Startup notifications that apps reported complete since the last snapshot.
    std::vector<std::string> completedStartups;
};

// The desktop's windows through the X server and the window manager's EWMH
// properties: a thread follows the client list and every window's title,
// state, class and process and hands a snapshot to `onChange` (on that
// thread) after each burst of changes. Requests (activate, minimise, close)
// go to the window manager as EWMH client messages. Safe from any thread.
class X11Desktop {
public:
    // None when no X server answers at `display` (empty: $DISPLAY).
    static std::unique_ptr<X11Desktop> connect(const std::string& display = {});
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Bursts of changes closer than this arrive as one snapshot.
    static constexpr double coalescing = 0.04; // seconds

    // Reads everything and starts following; `onChange` gets the first
    // snapshot at once, then one after every burst of changes.
    void start(std::function<void(X11Snapshot)> onChange);
    void stop();

    // The screen's monitors, first the primary one; none without RandR 1.5.
    std::vector<X11Monitor> monitors();
    // Whether a connector's name is a built-in panel's.
    static bool isBuiltInConnector(const std::string& name);
    // Calls `changed` (on the following thread) with the monitors each time
    // RandR reports a change, once following has started.
    void followMonitors(std::function<void(std::vector<X11Monitor>)> changed);

    // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK).
    bool hasWindowManager() const;
    // Reads the current state without following (for a caller that only asks once).
    X11Snapshot read();

    // Asks the window manager to activate the window for the user (a pager's
    // request), stamped with the time of the user's latest input when known;
    // a window on another workspace has that workspace shown first.
    void activate(std::uint32_t window);
    void minimize(std::uint32_t window);
    // Maps a minimised window again; activating it is a request of its own.
    void unminimize(std::uint32_t window);
    // The window the window manager calls active now (_NET_ACTIVE_WINDOW), read
    // from the server at once; none when no window is active.
    std::optional<std::uint32_t> activeWindow();
    // The X server time of the user's latest key or button press (0: unknown),
    // asked on the requesting thread.
    void setUserTime(std::function<std::uint32_t()> source);
    void close(std::uint32_t window);
    // Asks the window manager to move and resize the window (its client area,
    // in the root window's pixels, as `X11Window::frame` gives it).
    void moveResize(std::uint32_t window, Rect frame);

    // The icon the window gives itself: of the sizes in _NET_WM_ICON the
    // smallest at least `size` pixels wide (else the largest), else the
    // WM_HINTS icon pixmap with its mask. None when it has neither.
    std::optional<X11Icon> icon(std::uint32_t window, int size = 128);
    // Sends a startup notification message ("new: ID=… NAME=…", "remove: ID=…")
    // to the window manager and whoever listens on the root window.
    void sendStartupMessage(const std::string& message);

    // The window's picture scaled to `width` × `height` (B G R A, premultiplied):
    // from its off-screen pixmap where a compositing manager keeps one, else
    // from the screen. None for a window that is gone or not shown.
    std::optional<CapturedImage> capture(std::uint32_t window, int width, int height);

    struct Connection;

private:
    explicit X11Desktop(std::unique_ptr<Connection> connection);
    void run();

    std::unique_ptr<Connection> connection;
    std::function<void(X11Snapshot)> onChange;
    std::function<std::uint32_t()> userTime;
    std::function<void(std::vector<X11Monitor>)> onMonitors;
    std::thread thread;
    int wake = -1;
    std::atomic<bool> stopping{false};
};

} // namespace harbex
