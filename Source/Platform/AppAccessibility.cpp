/*
 * Answers accessibility questions about windows and menus from the window server's records, and
 * gives nullopt or false when an app can't be asked. An element is only a handle, a role with ids
 * or menu indexes, so it is looked up again when it is used: windows through windowOf, menu
 * entries by walking their path. Changes go to the server's request hooks where these are set, and
 * otherwise into its simulated records. The mutex covers just the set of unresponsive apps and the
 * menu delays.
 */
#include "Platform/AppAccessibility.h"

#include "Foundation/MainQueue.h"
#include "Platform/Workspace.h"

#include <cctype>
#include <chrono>
#include <thread>

namespace harbex {

AppAccessibility& AppAccessibility::shared() {
    static AppAccessibility accessibility;
    return accessibility;
}

// Asked anew at every call, so a permission given or withdrawn while the app runs counts from the
// next question on.
bool AppAccessibility::isTrusted() const {
    return world.permission(Permission::accessibility) == PermissionStatus::allowed;
}

void AppAccessibility::setUnresponsive(pid_t pid, bool value) {
    std::lock_guard lock(mutex);
    if (value)
        unresponsive.insert(pid);
    else
        unresponsive.erase(pid);
}

void AppAccessibility::setMenuReadDelay(pid_t pid, double seconds) {
    std::lock_guard lock(mutex);
    menuDelays[pid] = seconds;
}

void AppAccessibility::reset() {
    std::lock_guard lock(mutex);
    unresponsive.clear();
    menuDelays.clear();
}

// The gate for questions to an app: the permission must be there and the pid must not be marked
// unresponsive. It takes the mutex itself, so the methods here call it before they lock.
bool AppAccessibility::answers(pid_t pid) const {
    if (!isTrusted())
        return false;
    std::lock_guard lock(mutex);
    return !unresponsive.contains(pid);
}

std::optional<SimulatedWindow> AppAccessibility::windowOf(const AXElement& element) const {
    if (element.role != AXElement::Role::window || !answers(element.pid))
        return std::nullopt;
    // The window may have closed since the element was made, or its id may belong to another app,
    // so the owner is compared too. A window kept out of accessibility is treated as if it did not
    // exist.
    auto window = server.window(element.window);
    if (!window || window->pid != element.pid || !window->inAccessibility)
        return std::nullopt;
    return window;
}

// An empty list means that the app answered and has no window to show; nullopt means that it did
// not answer.
std::optional<std::vector<AXElement>> AppAccessibility::windows(pid_t pid) const {
    if (!answers(pid))
        return std::nullopt;
    // Accessibility lists an app's windows in its own order: front to back.
    std::vector<AXElement> elements;
    for (const auto& window : server.windows(pid)) {
        if (window.inAccessibility)
            elements.push_back({AXElement::Role::window, pid, window.id});
    }
    return elements;
}

std::optional<AXElement> AppAccessibility::focusedWindow(pid_t pid) const {
    if (!answers(pid))
        return std::nullopt;
    // On a real desktop the window manager says which window has the focus:
    // the active one when it is the app's, else the app's last known front window.
    if (const auto active = server.requests().activeWindow) {
        if (const auto id = active()) {
            if (const auto window = server.window(*id); window && window->pid == pid)
                return AXElement{AXElement::Role::window, pid, *id};
        }
    }
    // Also reached when nothing is active or no hook is set. The id is not checked against
    // inAccessibility here; windowOf does that once the element is used.
    auto id = server.focusedWindow(pid);
    if (!id)
        return std::nullopt;
    return AXElement{AXElement::Role::window, pid, *id};
}

// Main and focused window are not told apart, neither here nor in setMain and setFocused.
std::optional<AXElement> AppAccessibility::mainWindow(pid_t pid) const { return focusedWindow(pid); }

bool AppAccessibility::setFrontmost(pid_t pid) {
    if (!answers(pid))
        return false;
    // A window manager makes an app frontmost by activating one of its windows:
    // the window just raised is that request, and asking for the app again
    // would bring its previous front window back over it.
    if (server.requests().activate)
        return true;
    // Only queued, so true does not mean that the app is in front yet. The app is looked up when
    // the block runs, as it may have quit by then.
    MainQueue::shared().post([pid] {
        if (auto app = Workspace::shared().runningApplication(pid))
            app->activate();
    });
    return true;
}

std::optional<std::uint32_t> AppAccessibility::windowNumber(const AXElement& element) const {
    // Without windowOfElement no element has a number, not even one whose window is open.
    if (!server.privateFunctions().windowOfElement || element.role != AXElement::Role::window)
        return std::nullopt;
    if (!windowOf(element))
        return std::nullopt;
    return element.window;
}

// Needs the permission but not an answering app: the pid comes from the element itself, so it can
// be had for an unresponsive app too.
std::optional<pid_t> AppAccessibility::processIdentifier(const AXElement& element) const {
    if (!isTrusted())
        return std::nullopt;
    return element.pid;
}

std::optional<std::string> AppAccessibility::role(const AXElement& element) const {
    if (!answers(element.pid))
        return std::nullopt;
    switch (element.role) {
    case AXElement::Role::application: return "AXApplication";
    // Only a window is checked against the server. The other names follow from the element's role
    // alone, even if its tab or menu entry has gone since.
    case AXElement::Role::window: return windowOf(element) ? std::optional<std::string>("AXWindow") : std::nullopt;
    case AXElement::Role::tabButton: return "AXRadioButton";
    case AXElement::Role::menuBarItem: return "AXMenuBarItem";
    case AXElement::Role::menuItem: return "AXMenuItem";
    }
    return std::nullopt;
}

// As windowOf refuses other roles, a tab button or menu element gets nullopt here and from the
// five getters that follow.
std::optional<std::string> AppAccessibility::subrole(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->subrole) : std::nullopt;
}

std::optional<std::string> AppAccessibility::title(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->title) : std::nullopt;
}

std::optional<bool> AppAccessibility::isMinimized(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->minimized) : std::nullopt;
}

std::optional<bool> AppAccessibility::isFullScreen(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->fullScreen) : std::nullopt;
}

std::optional<Point> AppAccessibility::position(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->bounds.origin) : std::nullopt;
}

std::optional<Size> AppAccessibility::size(const AXElement& element) const {
    auto window = windowOf(element);
    return window ? std::optional(window->bounds.size) : std::nullopt;
}

bool AppAccessibility::setMinimized(const AXElement& element, bool minimized) {
    if (!windowOf(element))
        return false;
    // The copy has to live until the call is done, since request refers to a function inside it.
    const auto real = server.requests();
    if (const auto& request = minimized ? real.minimize : real.unminimize)
        request(element.window);
    // The record changes at once even when a window manager was asked, so isMinimized gives the
    // new state without waiting for the next reading of the desktop.
    return server.update(element.window, [minimized](SimulatedWindow& w) {
        w.minimized = minimized;
        w.isOnScreen = !minimized;
    });
}

// Writes the record only, as setSize does; the request to a window manager is made by setFrame,
// which has both values at hand.
bool AppAccessibility::setPosition(const AXElement& element, Point position) {
    if (!windowOf(element))
        return false;
    return server.update(element.window, [position](SimulatedWindow& w) { w.bounds.origin = position; });
}

bool AppAccessibility::setSize(const AXElement& element, Size size) {
    if (!windowOf(element))
        return false;
    return server.update(element.window, [size](SimulatedWindow& w) { w.bounds.size = size; });
}

bool AppAccessibility::setFrame(const AXElement& element, Point position, Size size) {
    if (!windowOf(element))
        return false;
    if (const auto moveResize = server.requests().moveResize) {
        // Position and size travel in one request. True means that it was made: the record is left
        // alone here, so position and size can still return the old frame right afterwards.
        moveResize(element.window, Rect(position, size));
        return true;
    }
    return server.update(element.window, [&](SimulatedWindow& w) { w.bounds = Rect(position, size); });
}

bool AppAccessibility::raise(const AXElement& element) {
    auto window = windowOf(element);
    // A minimized window is not brought back by raising it; setMinimized with false has to come
    // first.
    if (!window || window->minimized)
        return false;
    // A real window manager is asked, and its answer comes back with the next
    // reading of the desktop; the simulated one does as it is told.
    if (const auto activate = server.requests().activate) {
        activate(element.window);
        return true;
    }
    server.update(element.window, [](SimulatedWindow& w) { w.isOnScreen = true; });
    server.bringToFront(element.window);
    return true;
}

bool AppAccessibility::setMain(const AXElement& element) {
    if (!windowOf(element))
        return false;
    // The activation already asked the window manager for the focus.
    if (!server.requests().activate)
        server.setFocusedWindow(element.pid, element.window);
    return true;
}

bool AppAccessibility::setFocused(const AXElement& element) { return setMain(element); }

std::optional<std::vector<std::pair<std::string, AXElement>>>
AppAccessibility::tabButtons(const AXElement& element) const {
    auto window = windowOf(element);
    // A window without tabs gives nullopt rather than an empty list.
    if (!window || window->tabs.empty())
        return std::nullopt;
    std::vector<std::pair<std::string, AXElement>> buttons;
    for (auto id : window->tabs) {
        auto tab = server.window(id);
        if (!tab)
            continue;
        // The element carries the tab's own window id and, as holder, the window listing it; press
        // needs both. Tabs whose window is gone were skipped, so there may be fewer buttons than
        // ids.
        buttons.push_back({tab->title, AXElement{AXElement::Role::tabButton, element.pid, id, window->id}});
    }
    return buttons;
}

std::optional<std::vector<AXElement>> AppAccessibility::menuBarItems(pid_t pid) const {
    if (!answers(pid))
        return std::nullopt;
    double delay = 0;
    {
        // The lock ends before the sleep, so a slow menu holds up its own caller but not other
        // threads that need the mutex. A pid without an entry keeps the delay 0 and does not wait.
        std::lock_guard lock(mutex);
        if (auto it = menuDelays.find(pid); it != menuDelays.end())
            delay = it->second;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const auto bar = server.menuBar(pid);
    if (bar.empty())
        return std::nullopt;
    std::vector<AXElement> items;
    for (int i = 0; i < int(bar.size()); ++i)
        items.push_back({AXElement::Role::menuBarItem, pid, 0, 0, {i}});
    return items;
}

std::optional<std::string> AppAccessibility::menuBarItemTitle(const AXElement& item) const {
    if (item.role != AXElement::Role::menuBarItem || item.path.size() != 1 || !answers(item.pid))
        return std::nullopt;
    const auto bar = server.menuBar(item.pid);
    // The bar was read afresh and may be shorter than when the item was made, so its index is
    // checked again.
    if (item.path[0] < 0 || item.path[0] >= int(bar.size()))
        return std::nullopt;
    return bar[std::size_t(item.path[0])].title;
}

// Follows a path of indexes down the menus: {1, 0, 2} takes the second menu of the bar, its first
// item, then the third entry of that item's submenu. A path of one index names a bar item and
// gives null. The result points into the given bar, so the caller must keep that bar alive while
// using it.
const SimulatedMenuItem* AppAccessibility::menuItem(const std::vector<SimulatedMenu>& bar,
                                                    const std::vector<int>& path) const {
    if (path.size() < 2 || path[0] < 0 || path[0] >= int(bar.size()))
        return nullptr;
    const std::vector<SimulatedMenuItem>* items = &bar[std::size_t(path[0])].items;
    const SimulatedMenuItem* item = nullptr;
    for (std::size_t level = 1; level < path.size(); ++level) {
        // items is null here when the path goes on below an item that has no submenu.
        if (!items || path[level] < 0 || path[level] >= int(items->size()))
            return nullptr;
        item = &(*items)[std::size_t(path[level])];
        items = item->submenu ? &*item->submenu : nullptr;
    }
    return item;
}

std::optional<std::vector<AXElement>> AppAccessibility::menuItems(const AXElement& parent) const {
    if (!answers(parent.pid))
        return std::nullopt;
    const auto bar = server.menuBar(parent.pid);
    const std::vector<SimulatedMenuItem>* items = nullptr;
    if (parent.role == AXElement::Role::menuBarItem && parent.path.size() == 1 && parent.path[0] >= 0 &&
        parent.path[0] < int(bar.size()))
        items = &bar[std::size_t(parent.path[0])].items;
    else if (parent.role == AXElement::Role::menuItem) {
        // An item without a submenu leaves items null and ends in nullopt, whereas a menu that
        // exists but is empty gives an empty list.
        if (auto item = menuItem(bar, parent.path); item && item->submenu)
            items = &*item->submenu;
    }
    if (!items)
        return std::nullopt;
    std::vector<AXElement> children;
    for (int i = 0; i < int(items->size()); ++i) {
        // A child's path is its parent's with one more index: below {1, 0} the third child is {1,
        // 0, 2}, the form that menuItem walks.
        auto path = parent.path;
        path.push_back(i);
        children.push_back({AXElement::Role::menuItem, parent.pid, 0, 0, std::move(path)});
    }
    return children;
}

std::optional<AXMenuItemAttributes> AppAccessibility::menuItemAttributes(const AXElement& element) const {
    if (element.role != AXElement::Role::menuItem || !answers(element.pid))
        return std::nullopt;
    const auto bar = server.menuBar(element.pid);
    const auto* item = menuItem(bar, element.path);
    if (!item)
        return std::nullopt;
    AXMenuItemAttributes attributes;
    attributes.title = item->title;
    attributes.enabled = item->enabled;
    // cmdChar stays unset for an item without a key, while markChar is set either way, to an empty
    // string when the item is not checked.
    if (!item->key.empty())
        attributes.cmdChar = item->key;
    attributes.modifiers = item->modifiers;
    attributes.markChar = item->checked ? std::string("✓") : std::string();
    // The list is present for a plain item too, just empty. For an item with a submenu it holds
    // the same element, which menuItems turns into the entries.
    attributes.children.emplace();
    if (item->submenu)
        attributes.children->push_back(element); // the submenu stands for the item's children
    return attributes;
}

std::optional<bool> AppAccessibility::isEnabled(const AXElement& element) const {
    auto attributes = menuItemAttributes(element);
    if (!attributes)
        return std::nullopt;
    return attributes->enabled;
}

bool AppAccessibility::press(const AXElement& element) {
    if (!answers(element.pid))
        return false;
    if (element.role == AXElement::Role::tabButton) {
        auto holder = server.window(element.holder);
        if (!holder)
            return false;
        const Rect frame = holder->bounds;
        // All tabs take the holder's frame and only the pressed one stays on screen. With tabs 5,
        // 6 and 7, pressing 6 hides 5 and 7 and shows 6 in the same place.
        for (auto id : holder->tabs) {
            server.update(id, [&](SimulatedWindow& w) {
                w.isOnScreen = id == element.window;
                w.bounds = frame;
            });
        }
        server.bringToFront(element.window);
        server.setFocusedWindow(element.pid, element.window);
        return true;
    }
    if (element.role != AXElement::Role::menuItem)
        return false;
    const auto bar = server.menuBar(element.pid);
    const auto* item = menuItem(bar, element.path);
    // A disabled item can't be pressed, nor can one that only opens a submenu.
    if (!item || !item->enabled || item->submenu)
        return false;
    // Joins the titles along the path, such as "File/Export/PDF" for a path of three indexes. They
    // need no range check, because menuItem has just walked the same path through the same copy of
    // the bar.
    std::string path = bar[std::size_t(element.path[0])].title;
    const std::vector<SimulatedMenuItem>* items = &bar[std::size_t(element.path[0])].items;
    for (std::size_t level = 1; level < element.path.size() && items; ++level) {
        const auto& step = (*items)[std::size_t(element.path[level])];
        path += "/" + step.title;
        items = step.submenu ? &*step.submenu : nullptr;
    }
    server.recordPress(std::move(path));
    return true;
}

// Neither the permission nor the unresponsive mark is asked for here, so notifications reach the
// observer in both cases.
Subscription AppAccessibility::observe(pid_t pid, Observer observer) {
    return server.accessibilityNotification.connect([pid, observer = std::move(observer)](const pid_t& owner,
                                                                                          const std::string& name,
                                                                                          const std::uint32_t& window) {
        if (owner != pid)
            return;
        // A window id of 0 means that the notification concerns the app as a whole, so the
        // observer gets the application's element instead of a window's.
        observer(name, window ? AXElement{AXElement::Role::window, owner, window} : AXElement::application(owner));
    });
}

} // namespace harbex
