#pragma once

// What a dock needs of an X11 desktop beyond what Qt does: being the desktop's
// dock (its window type, every workspace, a reserved strip of the screen), the
// active window and whether it is full screen, whether a compositing manager
// runs, and keys grabbed on the root window. Everything answers "not
// available" off X11 (offscreen, Wayland) or without a window manager that
// speaks the desktop's window-manager hints.

#include "Foundation/Geometry.h"
#include "Foundation/Signal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWindow;

namespace harbex::ui::x11 {

// _NET_WM_STRUT_PARTIAL's twelve numbers (left, right, top, bottom, then the
// start and end of each: left and right along y, top and bottom along x), in
// the X screen's pixels.
using Strut = std::array<std::uint32_t, 12>;

// Makes `window` the desktop's dock: of the dock type and on every workspace.
// Needs the window's native handle; before it is mapped the hints are set on
// the window, on a mapped window the window manager is asked as well.
bool declareDock(QWindow& window);
// Asks the window manager to offer only moving and closing `window` (its title,
// border and close button): no minimising, maximising or resizing. Needs the
// window's native handle; false off X11.
bool offerOnlyMoveAndClose(QWindow& window);
// Reserves a strip of the screen for `window`; none gives it back.
bool setStrut(QWindow& window, const std::optional<Strut>& strut);

struct ActiveWindow {
    std::uint32_t id = 0; // 0: no window is active
    bool fullScreen = false;
    Rect frame; // desktop pixels, y down from the top of the X screen
};
// The window the window manager calls active; none when no window manager
// says (no _NET_ACTIVE_WINDOW on the root window).
std::optional<ActiveWindow> activeWindow();

// The strips other programs' panels and docks keep along each edge of the
// area `screen` (desktop pixels, y down), as their _NET_WM_STRUT_PARTIAL (or
// _NET_WM_STRUT) say, in pixels from that area's edges; none off X11. Our own
// windows' strips are left out.
struct EdgeInsets {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const EdgeInsets&) const = default;
};
std::optional<EdgeInsets> othersStruts(const Rect& screen);

// Whether `id` is the native window of one of this application's windows.
bool isOwnWindow(std::uint32_t id);

// Whether a compositing manager owns the screen's _NET_WM_CM_S selection.
bool compositorRunning();
// The running window manager's own name (the _NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window): "Mutter", "KWin", "Xfwm4"; none without one.
std::optional<std::string> windowManagerName();

// What changed on the desktop, reported on the main thread once watching
// started (`watchDesktop`): the active window or its state, or a compositing
// manager starting or stopping.
enum class DesktopChange { activeWindow, compositor };
const Signal<DesktopChange>& desktopChanges();
// Starts following the desktop; false off X11. Idempotent.
bool watchDesktop();

// The X server time of the user's latest key or button press or release in
// one of our windows, once watching started; 0 before any. What the window
// manager is told when we ask on the user's behalf. Safe from any thread.
std::uint32_t userTime();

// Keys grabbed on the root window: they reach us whatever window has the
// keyboard. `modifiers` are X's modifier masks (shift 1, control 4, mod1 8,
// mod4 64); every combination of the lock keys (Caps, Num and Scroll Lock) is
// grabbed with them.
enum class KeyGrab {
    grabbed,
    taken,       // another program holds the combination
    unavailable, // no X server, or the keyboard has no such key
};
KeyGrab grabKey(std::uint32_t keysym, std::uint16_t modifiers);
void ungrabKey(std::uint32_t keysym, std::uint16_t modifiers);
// Whether we hold this combination: a key typed where the X server does not see it
// (into our own Wayland surfaces) is ours before the window's.
bool holdsKey(std::uint32_t keysym, std::uint16_t modifiers);
// Each press of a grabbed key, with the modifiers it was grabbed with.
std::function<void(std::uint32_t keysym, std::uint16_t modifiers)>& onGrabbedKey();

// Calls `onPress` on a later turn for each press of a pointer button outside this
// application's windows (scrolling aside): on the bare desktop, or in another
// program's window. Where a window manager runs, such a press usually moves the
// focus; without one, or when the program pressed does not take the focus,
// nothing else tells us of it. Heard while the returned watch is kept; several
// watches may be kept at once. None off X11, or when the server tells of no
// such presses.
using PressWatch = std::shared_ptr<void>;
[[nodiscard]] PressWatch watchPressesOutside(std::function<void()> onPress);

// Takes the pointer for `window`: a press outside this application's windows
// goes to it instead of to what is under it, while our own windows still get
// their own events. Held until releasePointer or until the window hides. False
// off X11, before the window shows on the screen, or while another program
// holds the pointer.
bool grabPointer(QWindow& window);
void releasePointer(QWindow& window);

} // namespace harbex::ui::x11
