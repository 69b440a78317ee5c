#pragma once

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

class Workspace;

// A shape drawn inside a window's picture, in unit coordinates of the window
// (0,0 top left, 1,1 bottom right), so that pictures tell windows apart.
struct WindowShape {
    enum class Kind { rectangle, circle };
    Kind kind = Kind::rectangle;
    Rect frame;
    Color color;
    bool operator==(const WindowShape&) const = default;
};

// One item of an app's menu, as its Accessibility menu bar shows it.
struct SimulatedMenuItem {
    std::string title; // empty for a separator
    bool enabled = true;
    std::string key;   // the key equivalent as the app gives it ("N", "o"), empty for none
    int modifiers = 0; // 1 Shift, 2 Option, 4 Control, 8 no Command key
    bool checked = false;
    std::optional<std::vector<SimulatedMenuItem>> submenu;
};

// One menu of the menu bar: its title and items.
struct SimulatedMenu {
    std::string title;
    std::vector<SimulatedMenuItem> items;
};

// One window of another app, with what the window list and Accessibility say of it.
struct SimulatedWindow {
    std::uint32_t id = 0; // 0 when added: the server numbers it
    pid_t pid = 0;
    int layer = 0;
    Rect bounds; // points, origin at the top left of the first display, y down
    double alpha = 1;
    bool isOnScreen = true;
    std::string title;
    bool titleShared = true;     // the window list gives its name
    bool inAccessibility = true; // listed among the app's Accessibility windows
    bool minimized = false;
    bool fullScreen = false;
    // The app asks for the user's attention through this window.
    bool demandsAttention = false;
    std::string subrole = "AXStandardWindow";
    std::set<std::uint64_t> spaces{1};
    // The windows shown as tabs in this window's tab bar, itself included; empty without a tab bar.
    std::vector<std::uint32_t> tabs;
    // What its picture shows.
    Color color = Color(0.93, 0.93, 0.95);
    std::vector<WindowShape> shapes;
    bool operator==(const SimulatedWindow&) const = default;
};

// One entry of the window list, as Quartz window services give it.
struct WindowListEntry {
    std::uint32_t number = 0;
    pid_t ownerPID = 0;
    std::string ownerName;
    int layer = 0;
    Rect bounds;
    double alpha = 1;
    bool isOnScreen = false;
    std::optional<std::string> name;
};

// The private functions the window features look up by name; each may be missing.
struct PrivateWindowFunctions {
    bool windowOfElement = true;      // a window's number from its Accessibility element
    bool mainConnection = true;       // the window-server connection
    bool managedDisplaySpaces = true; // each display's current Space
    bool spacesForWindows = true;     // the Spaces a window is on
    bool windowImage = true;          // the older window-image call
};

// What a real window manager is asked to do with one of its windows. Each
// may be empty; the window server's own state changes as before.
struct WindowRequests {
    std::function<void(std::uint32_t)> activate;
    std::function<void(std::uint32_t)> minimize;
    std::function<void(std::uint32_t)> unminimize;
    std::function<void(std::uint32_t)> close;
    // The window the window manager made active, read back from it.
    std::function<std::optional<std::uint32_t>()> activeWindow;
    // A new frame (the window's own, without the manager's decorations), in the
    // window list's coordinates.
    std::function<void(std::uint32_t, Rect)> moveResize;
};

// The simulated window server: every window of the other apps, front to back,
// their Spaces, their menu bars, and the optional private functions. Tests set
// it up in code; the application fills it from the world file's "windows" and
// "menuBars" as the world's apps launch. Safe to use from any thread; the
// Accessibility notifications are emitted on the changing thread.
class WindowServer {
public:
    static WindowServer& shared();

    WindowServer() = default;
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    void reset();

    // The window list, front to back; none while the list is unavailable.
    std::optional<std::vector<WindowListEntry>> windowList(bool onScreenOnly = false) const;
    void setListAvailable(bool available);

    // Adds a window in front of the others and answers its number.
    std::uint32_t add(SimulatedWindow window);
    // Changes a window; false when there is none with that number.
    bool update(std::uint32_t id, const std::function<void(SimulatedWindow&)>& change);
    void remove(std::uint32_t id);
    void removeWindows(pid_t pid);
    std::optional<SimulatedWindow> window(std::uint32_t id) const;
    // The app's windows, front to back.
    std::vector<SimulatedWindow> windows(pid_t pid) const;
    // Moves a window to the front of the list.
    void bringToFront(std::uint32_t id);
    // Makes the list the given windows, front to back, as a real window
    // manager reported them: new windows are created, gone ones destroyed and
    // changed ones announced as add, remove and update would announce them.
    void sync(std::vector<SimulatedWindow> frontToBack);

    // Set while the windows are a real desktop's, so that Accessibility's
    // actions reach them.
    WindowRequests requests() const;
    void setRequests(WindowRequests requests);
    // False while the real desktop lists windows without their frames (a Wayland
    // compositor's toplevels): a window's bounds are then empty but where it
    // fills its output full screen.
    bool framesKnown() const;
    void setFramesKnown(bool known);

    // The app's focused and main window: set by raising, else its frontmost on-screen window.
    std::optional<std::uint32_t> focusedWindow(pid_t pid) const;
    void setFocusedWindow(pid_t pid, std::optional<std::uint32_t> id);

    std::set<std::uint64_t> currentSpaces() const;
    void setCurrentSpaces(std::set<std::uint64_t> spaces);

    PrivateWindowFunctions privateFunctions() const;
    void setPrivateFunctions(PrivateWindowFunctions functions);

    std::vector<SimulatedMenu> menuBar(pid_t pid) const;
    void setMenuBar(pid_t pid, std::vector<SimulatedMenu> menus);
    // Menu items pressed through Accessibility, as "Menu/Item/Subitem" titles.
    std::vector<std::string> pressedMenuItems() const;
    void recordPress(std::string path);

    // The world file's windows and menu bars, by resolved bundle path; they
    // come to life when an app with that bundle launches.
    bool loadWorld(const std::string& worldFile);
    // Gives the app of `pid` the world's windows and menu bar for its bundle.
    void attach(pid_t pid, const std::string& bundlePath, const std::string& ownerName);
    // Attaches each app the workspace launches (and the running ones), and drops
    // an app's windows when it terminates. Main thread.
    void followWorkspace(Workspace& workspace);

    // A window starting or stopping to ask for attention is announced with this name.
    static constexpr const char* attentionChanged = "HarbexAttentionChanged";
    // Accessibility notifications of an app: (pid, notification name, window number or 0).
    Signal<pid_t, std::string, std::uint32_t> accessibilityNotification;
    // Anything the window list or a window's state shows changed: a window
    // added, removed, changed or moved in the order, the list's availability,
    // whether frames are known, the current Spaces or the private functions.
    // Once a call that changed something, after it; on the changing thread.
    Signal<> windowsChanged;

private:
    void notify(pid_t pid, const std::string& name, std::uint32_t window);

    mutable std::mutex mutex;
    std::vector<SimulatedWindow> list; // front to back
    std::map<pid_t, std::string> ownerNames;
    std::map<pid_t, std::uint32_t> focused;
    std::map<pid_t, std::vector<SimulatedMenu>> menus;
    std::vector<std::string> presses;
    std::set<std::uint64_t> spaces{1};
    PrivateWindowFunctions functions;
    bool available = true;
    std::uint32_t nextID = 100;
    std::map<std::string, std::vector<SimulatedWindow>> worldWindows;
    std::map<std::string, std::vector<SimulatedMenu>> worldMenus;
    std::vector<Subscription> workspaceTokens;
    WindowRequests realRequests;
    bool frames = true;
};

} // namespace harbex
