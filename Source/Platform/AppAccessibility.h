#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Subscription.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/WindowServer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

// An Accessibility element of another app: the app, one of its windows, a tab
// button of a window's tab bar, a menu-bar item or a menu item.
struct AXElement {
    enum class Role { application, window, tabButton, menuBarItem, menuItem };
    Role role = Role::application;
    pid_t pid = 0;
    std::uint32_t window = 0; // the window, or the window a tab button shows
    std::uint32_t holder = 0; // tab buttons: the window whose tab bar holds it
    std::vector<int> path;    // menus: the menu-bar index, then the index at each level
    bool operator==(const AXElement&) const = default;

    static AXElement application(pid_t pid) { return {Role::application, pid}; }
};

// The six attributes read from a menu item in one call.
struct AXMenuItemAttributes {
    std::optional<std::string> title;
    std::optional<bool> enabled;
    std::optional<std::string> cmdChar;
    std::optional<int> modifiers;
    std::optional<std::string> markChar;
    std::optional<std::vector<AXElement>> children; // the submenu, as a one-element list
};

// Other apps through Accessibility: their windows, tab bars and menu bars, raising,
// pressing and observing. Simulated over the window server; every call fails
// without the Accessibility permission or for an app that does not answer
// within the messaging time-out. Safe from any thread.
class AppAccessibility {
public:
    static AppAccessibility& shared();

    explicit AppAccessibility(WindowServer& server = WindowServer::shared(),
                              SimulatedWorld& world = SimulatedWorld::shared())
        : server(server), world(world) {}

    bool isTrusted() const;

    // An app that does not answer: its calls fail once the time-out has passed.
    void setUnresponsive(pid_t pid, bool unresponsive);
    // Menu reads of an app take this long (real seconds), as slow apps do.
    void setMenuReadDelay(pid_t pid, double seconds);
    void reset();

    // Application attributes.
    std::optional<std::vector<AXElement>> windows(pid_t pid) const;
    std::optional<AXElement> focusedWindow(pid_t pid) const;
    std::optional<AXElement> mainWindow(pid_t pid) const;
    // "AXFrontmost" = true; the app comes forward on the main queue.
    bool setFrontmost(pid_t pid);

    // The private window-number lookup; none when the function is missing or fails.
    std::optional<std::uint32_t> windowNumber(const AXElement& element) const;
    std::optional<pid_t> processIdentifier(const AXElement& element) const;

    // Window attributes and actions.
    std::optional<std::string> role(const AXElement& element) const;
    std::optional<std::string> subrole(const AXElement& element) const;
    std::optional<std::string> title(const AXElement& element) const;
    std::optional<bool> isMinimized(const AXElement& element) const;
    std::optional<bool> isFullScreen(const AXElement& element) const;
    // Top-left origin of the first display, y down.
    std::optional<Point> position(const AXElement& element) const;
    std::optional<Size> size(const AXElement& element) const;
    bool setMinimized(const AXElement& element, bool minimized);
    bool setPosition(const AXElement& element, Point position);
    bool setSize(const AXElement& element, Size size);
    // Position and size at once: one request to a real window manager, whose
    // answer comes back with the next reading of the desktop.
    bool setFrame(const AXElement& element, Point position, Size size);
    bool raise(const AXElement& element);   // "AXRaise"
    bool setMain(const AXElement& element); // "AXMain" = true
    bool setFocused(const AXElement& element);
    // The radio buttons of the window's tab group (title, button); none without a tab group.
    std::optional<std::vector<std::pair<std::string, AXElement>>> tabButtons(const AXElement& window) const;

    // Menus: the menu-bar items, the children of a menu-bar item or menu item
    // (its menu's items), and one item's six attributes in one call.
    std::optional<std::vector<AXElement>> menuBarItems(pid_t pid) const;
    std::optional<std::string> menuBarItemTitle(const AXElement& item) const;
    std::optional<std::vector<AXElement>> menuItems(const AXElement& parent) const;
    std::optional<AXMenuItemAttributes> menuItemAttributes(const AXElement& item) const;
    std::optional<bool> isEnabled(const AXElement& item) const;

    // "AXPress": a tab button shows its tab; an enabled menu item is chosen.
    bool press(const AXElement& element);

    // The app's notifications ("AXWindowCreated", …) with the element they concern.
    using Observer = std::function<void(const std::string& notification, const AXElement& element)>;
    [[nodiscard]] Subscription observe(pid_t pid, Observer observer);

private:
    bool answers(pid_t pid) const;
    std::optional<SimulatedWindow> windowOf(const AXElement& element) const;
    const SimulatedMenuItem* menuItem(const std::vector<SimulatedMenu>& bar, const std::vector<int>& path) const;

    WindowServer& server;
    SimulatedWorld& world;
    mutable std::mutex mutex;
    std::set<pid_t> unresponsive;
    std::map<pid_t, double> menuDelays;
};

} // namespace harbex
