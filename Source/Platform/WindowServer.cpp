/*
 * Keeps an in-memory model of a desktop's windows, menu bars, focus and spaces behind one mutex,
 * with the window list held front to back. Windows arrive one at a time through add, as a whole
 * list through sync, or from a world file: loadWorld parses it and attach hands an app's share to
 * its process, which followWorkspace triggers for running and newly launched apps. List changes
 * are made under the lock and announced after it is released, per-window notifications first and
 * windowsChanged last. loadWorld has to come before attach, which copies what it stored. Readers
 * get copies, so a window is altered through update.
 */
#include "Platform/WindowServer.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace harbex {

namespace {

// All or nothing: only an array of exactly four numbers is used, in the order Rect takes them.
// [10, 20, 300] or [10, 20, 300, "200"] gives the whole fallback, not a partly filled rectangle.
Rect rectFrom(const Json& json, Rect fallback = {}) {
    if (!json.is_array() || json.size() != 4)
        return fallback;
    for (const auto& number : json) {
        if (!number.is_number())
            return fallback;
    }
    return {json[0].get<double>(), json[1].get<double>(), json[2].get<double>(), json[3].get<double>()};
}

// A value that is no string and a string that Color::fromHex rejects both end in the fallback, so
// a bad color does not stop the window from loading.
Color colorFrom(const Json& json, Color fallback) {
    if (!json.is_string())
        return fallback;
    return Color::fromHex(json.get<std::string>()).value_or(fallback);
}

SimulatedWindow windowFrom(const Json& json) {
    SimulatedWindow window;
    window.title = json.value("title", std::string());
    // A missing key becomes a null Json, which rectFrom turns into the default frame given here; a
    // malformed frame takes the same path.
    window.bounds = rectFrom(json.value("frame", Json()), Rect(120, 120, 800, 520));
    window.layer = json.value("layer", 0);
    window.alpha = json.value("alpha", 1.0);
    window.minimized = json.value("minimized", false);
    // Depends on minimized having been read just above: with "minimized": true and no "onScreen",
    // the window is off screen. An explicit "onScreen" wins over that.
    window.isOnScreen = json.value("onScreen", !window.minimized);
    window.fullScreen = json.value("fullScreen", false);
    // The window's own initial color is the fallback, so a missing or unreadable entry leaves it
    // as it was.
    window.color = colorFrom(json.value("color", Json()), window.color);
    // Only a non-negative integer counts as a space. For -1, 2.5 or "2" the window keeps the
    // spaces it was constructed with; a valid number replaces them with that single one.
    if (auto space = json.find("space"); space != json.end() && space->is_number_unsigned())
        window.spaces = {space->get<std::uint64_t>()};
    if (auto shapes = json.find("shapes"); shapes != json.end() && shapes->is_array()) {
        for (const auto& entry : *shapes) {
            if (!entry.is_object())
                continue;
            WindowShape shape;
            // Any kind other than "circle", including none at all, becomes a rectangle.
            shape.kind = entry.value("kind", std::string()) == "circle" ? WindowShape::Kind::circle
                                                                        : WindowShape::Kind::rectangle;
            shape.frame = rectFrom(entry.value("frame", Json()), Rect(0.1, 0.1, 0.3, 0.2));
            shape.color = colorFrom(entry.value("color", Json()), Color(0.5, 0.5, 0.5));
            window.shapes.push_back(shape);
        }
    }
    return window;
}

// Calls itself for nested "items", so submenus go as deep as the file does.
SimulatedMenuItem menuItemFrom(const Json& json) {
    SimulatedMenuItem item;
    if (!json.is_object())
        return item; // anything else is a separator
    item.title = json.value("title", std::string());
    item.enabled = json.value("enabled", true);
    item.key = json.value("key", std::string());
    item.modifiers = json.value("modifiers", 0);
    item.checked = json.value("checked", false);
    if (auto children = json.find("items"); children != json.end() && children->is_array()) {
        // Created before the loop, so an empty "items" array still gives the item a submenu, one
        // without entries, while an item lacking the key has none.
        item.submenu.emplace();
        for (const auto& child : *children)
            item.submenu->push_back(menuItemFrom(child));
    }
    return item;
}

} // namespace

// The one shared instance is built on the first call; the language makes that initialization
// happen once even when several threads arrive together.
WindowServer& WindowServer::shared() {
    static WindowServer server;
    return server;
}

// Puts the state back to its starting values without emitting any signal. Subscriptions held in
// workspaceTokens stay, so a workspace that was followed goes on attaching apps afterwards.
void WindowServer::reset() {
    std::lock_guard lock(mutex);
    list.clear();
    ownerNames.clear();
    focused.clear();
    menus.clear();
    presses.clear();
    spaces = {1};
    functions = {};
    available = true;
    frames = true;
    nextID = 100;
    worldWindows.clear();
    worldMenus.clear();
    realRequests = {};
}

// An unavailable list gives nullopt, which callers can tell from the empty vector of a desktop
// without windows. Entries keep the front-to-back order of the list.
std::optional<std::vector<WindowListEntry>> WindowServer::windowList(bool onScreenOnly) const {
    std::lock_guard lock(mutex);
    if (!available)
        return std::nullopt;
    std::vector<WindowListEntry> entries;
    entries.reserve(list.size());
    for (const auto& window : list) {
        if (onScreenOnly && !window.isOnScreen)
            continue;
        WindowListEntry entry;
        entry.number = window.id;
        entry.ownerPID = window.pid;
        // Names are recorded by attach. A process that was never attached leaves ownerName at its
        // default.
        if (auto it = ownerNames.find(window.pid); it != ownerNames.end())
            entry.ownerName = it->second;
        entry.layer = window.layer;
        entry.bounds = window.bounds;
        entry.alpha = window.alpha;
        entry.isOnScreen = window.isOnScreen;
        // The name is filled in only for windows that share their title, so a reader sees an unset
        // name rather than the hidden text.
        if (window.titleShared)
            entry.name = window.title;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void WindowServer::setListAvailable(bool isAvailable) {
    {
        std::lock_guard lock(mutex);
        if (available == isAvailable)
            return;
        available = isAvailable;
    }
    windowsChanged.emit();
}

// Puts the window in front of the others. An id of 0 asks for the next free number; a window whose
// id is already listed replaces the old one, which is announced as created again, without a
// destroyed notification.
std::uint32_t WindowServer::add(SimulatedWindow window) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex);
        if (window.id == 0)
            window.id = nextID++;
        else
            nextID = std::max(nextID, window.id + 1);
        id = window.id;
        std::erase_if(list, [id](const SimulatedWindow& w) { return w.id == id; });
        list.insert(list.begin(), std::move(window));
    }
    notify(this->window(id)->pid, "AXWindowCreated", id);
    windowsChanged.emit();
    return id;
}

// Applies `change` in place and works out the notifications by comparing copies from before and
// after. Moving and widening a window in one call sends AXWindowMoved, then AXWindowResized, then
// a single windowsChanged. Returns false, with nothing sent, when the id is not listed.
bool WindowServer::update(std::uint32_t id, const std::function<void(SimulatedWindow&)>& change) {
    std::optional<SimulatedWindow> was;
    SimulatedWindow now;
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(list.begin(), list.end(), [id](const SimulatedWindow& w) { return w.id == id; });
        if (it == list.end())
            return false;
        was = *it;
        // Runs with the lock held, so the callback should touch only the window it is given and
        // not call back into this class.
        change(*it);
        // Restores the id in case the callback overwrote it, for instance by assigning a whole new
        // window; focus entries and the notifications below rely on it.
        it->id = id;
        now = *it;
    }
    const pid_t pid = now.pid;
    if (!was->minimized && now.minimized)
        notify(pid, "AXWindowMiniaturized", id);
    if (was->minimized && !now.minimized)
        notify(pid, "AXWindowDeminiaturized", id);
    if (was->title != now.title)
        notify(pid, "AXTitleChanged", id);
    if (was->demandsAttention != now.demandsAttention)
        notify(pid, attentionChanged, id);
    if (was->bounds.origin != now.bounds.origin)
        notify(pid, "AXWindowMoved", id);
    if (was->bounds.size != now.bounds.size)
        notify(pid, "AXWindowResized", id);
    if (*was != now)
        windowsChanged.emit();
    return true;
}

void WindowServer::remove(std::uint32_t id) {
    pid_t pid = 0;
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(list.begin(), list.end(), [id](const SimulatedWindow& w) { return w.id == id; });
        if (it == list.end())
            return;
        // Read before the erase, which invalidates the iterator; the notification after the lock
        // still needs the process.
        pid = it->pid;
        list.erase(it);
        // Drops the focus entry only if it names this window. focusedWindow then falls back to
        // scanning the list instead of returning a window that is gone.
        if (auto f = focused.find(pid); f != focused.end() && f->second == id)
            focused.erase(f);
    }
    notify(pid, "AXUIElementDestroyed", id);
    windowsChanged.emit();
}

// Forgets a process: its windows, focus, menu bar and owner name. Each window gets its own
// destroyed notification, but windowsChanged is emitted once, and not at all if the process had no
// windows.
void WindowServer::removeWindows(pid_t pid) {
    std::vector<std::uint32_t> gone;
    {
        std::lock_guard lock(mutex);
        for (const auto& window : list) {
            if (window.pid == pid)
                gone.push_back(window.id);
        }
        std::erase_if(list, [pid](const SimulatedWindow& w) { return w.pid == pid; });
        focused.erase(pid);
        menus.erase(pid);
        ownerNames.erase(pid);
    }
    for (auto id : gone)
        notify(pid, "AXUIElementDestroyed", id);
    if (!gone.empty())
        windowsChanged.emit();
}

std::optional<SimulatedWindow> WindowServer::window(std::uint32_t id) const {
    std::lock_guard lock(mutex);
    for (const auto& window : list) {
        if (window.id == id)
            return window;
    }
    return std::nullopt;
}

std::vector<SimulatedWindow> WindowServer::windows(pid_t pid) const {
    std::lock_guard lock(mutex);
    std::vector<SimulatedWindow> found;
    for (const auto& window : list) {
        if (window.pid == pid)
            found.push_back(window);
    }
    return found;
}

// Moves one window to the front and keeps the order of the others: A B C D with C brought forward
// becomes C A B D. An unknown id, or a window already in front, emits nothing.
void WindowServer::bringToFront(std::uint32_t id) {
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(list.begin(), list.end(), [id](const SimulatedWindow& w) { return w.id == id; });
        if (it == list.end() || it == list.begin())
            return;
        std::rotate(list.begin(), it, it + 1);
    }
    windowsChanged.emit();
}

// Replaces the whole list and derives from the difference the notifications that single changes
// would have sent. They are collected under the lock and sent after it, when readers already see
// the new list.
void WindowServer::sync(std::vector<SimulatedWindow> frontToBack) {
    struct Change {
        pid_t pid;
        std::string name;
        std::uint32_t id;
    };
    std::vector<Change> changes;
    bool changed = false;
    {
        std::lock_guard lock(mutex);
        // Compared before the list is replaced. Order counts too: going from A B to B A yields no
        // per-window notification, yet windowsChanged is still emitted.
        changed = list != frontToBack;
        // Holds pointers into `list`, so they are good only until the list is replaced at the end
        // of this block.
        std::map<std::uint32_t, const SimulatedWindow*> before;
        for (const auto& window : list)
            before[window.id] = &window;
        std::set<std::uint32_t> present;
        for (const auto& window : frontToBack) {
            present.insert(window.id);
            nextID = std::max(nextID, window.id + 1);
            auto old = before.find(window.id);
            if (old == before.end()) {
                changes.push_back({window.pid, "AXWindowCreated", window.id});
                // A new window has no earlier state to compare with, so one that arrives already
                // demanding attention is reported here.
                if (window.demandsAttention)
                    changes.push_back({window.pid, attentionChanged, window.id});
                continue;
            }
            const SimulatedWindow& was = *old->second;
            if (!was.minimized && window.minimized)
                changes.push_back({window.pid, "AXWindowMiniaturized", window.id});
            if (was.minimized && !window.minimized)
                changes.push_back({window.pid, "AXWindowDeminiaturized", window.id});
            if (was.title != window.title)
                changes.push_back({window.pid, "AXTitleChanged", window.id});
            if (was.demandsAttention != window.demandsAttention)
                changes.push_back({window.pid, attentionChanged, window.id});
            if (was.bounds.origin != window.bounds.origin)
                changes.push_back({window.pid, "AXWindowMoved", window.id});
            if (was.bounds.size != window.bounds.size)
                changes.push_back({window.pid, "AXWindowResized", window.id});
        }
        // Walks the old list for windows missing from the new one, which is why it has to run
        // before the assignment below. Focus entries naming them are dropped, as in remove.
        for (const auto& window : list) {
            if (!present.contains(window.id)) {
                changes.push_back({window.pid, "AXUIElementDestroyed", window.id});
                if (auto f = focused.find(window.pid); f != focused.end() && f->second == window.id)
                    focused.erase(f);
            }
        }
        list = std::move(frontToBack);
    }
    for (const auto& change : changes)
        notify(change.pid, change.name, change.id);
    if (changed)
        windowsChanged.emit();
}

bool WindowServer::framesKnown() const {
    std::lock_guard lock(mutex);
    return frames;
}

void WindowServer::setFramesKnown(bool known) {
    {
        std::lock_guard lock(mutex);
        if (frames == known)
            return;
        frames = known;
    }
    windowsChanged.emit();
}

WindowRequests WindowServer::requests() const {
    std::lock_guard lock(mutex);
    return realRequests;
}

void WindowServer::setRequests(WindowRequests requests) {
    std::lock_guard lock(mutex);
    realRequests = std::move(requests);
}

// A focus set explicitly comes first. Otherwise the answer is the process's frontmost window that
// is on screen, visible to accessibility and on layer 0, or nullopt if there is none.
std::optional<std::uint32_t> WindowServer::focusedWindow(pid_t pid) const {
    std::lock_guard lock(mutex);
    if (auto it = focused.find(pid); it != focused.end())
        return it->second;
    for (const auto& window : list) {
        if (window.pid == pid && window.isOnScreen && window.inAccessibility && window.layer == 0)
            return window.id;
    }
    return std::nullopt;
}

void WindowServer::setFocusedWindow(pid_t pid, std::optional<std::uint32_t> id) {
    {
        std::lock_guard lock(mutex);
        if (id)
            focused[pid] = *id;
        else
            focused.erase(pid);
    }
    // Sent even when the focus is the same as before; 0 stands for no focused window.
    notify(pid, "AXFocusedWindowChanged", id.value_or(0));
}

std::set<std::uint64_t> WindowServer::currentSpaces() const {
    std::lock_guard lock(mutex);
    return spaces;
}

void WindowServer::setCurrentSpaces(std::set<std::uint64_t> current) {
    {
        std::lock_guard lock(mutex);
        if (spaces == current)
            return;
        spaces = std::move(current);
    }
    windowsChanged.emit();
}

PrivateWindowFunctions WindowServer::privateFunctions() const {
    std::lock_guard lock(mutex);
    return functions;
}

// Unlike the other setters that emit windowsChanged, this one does not compare with the old value,
// so setting the same table again still emits.
void WindowServer::setPrivateFunctions(PrivateWindowFunctions table) {
    {
        std::lock_guard lock(mutex);
        functions = table;
    }
    windowsChanged.emit();
}

std::vector<SimulatedMenu> WindowServer::menuBar(pid_t pid) const {
    std::lock_guard lock(mutex);
    auto it = menus.find(pid);
    // A process without a menu bar gives an empty vector, the same as one whose bar has no menus.
    return it == menus.end() ? std::vector<SimulatedMenu>{} : it->second;
}

void WindowServer::setMenuBar(pid_t pid, std::vector<SimulatedMenu> bar) {
    std::lock_guard lock(mutex);
    menus[pid] = std::move(bar);
}

std::vector<std::string> WindowServer::pressedMenuItems() const {
    std::lock_guard lock(mutex);
    return presses;
}

void WindowServer::recordPress(std::string path) {
    std::lock_guard lock(mutex);
    presses.push_back(std::move(path));
}

// Parses into local maps and swaps them in at the end, so a file that cannot be read or parsed
// leaves the earlier world in place. Processes already attached keep what they have; the new
// contents reach those attached later.
bool WindowServer::loadWorld(const std::string& worldFile) {
    auto text = FileSystem::readFile(worldFile);
    if (!text)
        return false;
    auto json = parseJsonObject(*text);
    if (!json)
        return false;
    std::map<std::string, std::vector<SimulatedWindow>> windowsByApp;
    if (auto it = json->find("windows"); it != json->end() && it->is_object()) {
        for (const auto& [path, entries] : it->items()) {
            if (!entries.is_array())
                continue;
            // Keyed by resolved path, so two spellings of one app's path in the file add to the
            // same list. attach looks up the path it is given as it stands, so that has to be in
            // the resolved form.
            auto& windows = windowsByApp[SystemPaths::resolve(path)];
            for (const auto& entry : entries) {
                if (entry.is_object())
                    windows.push_back(windowFrom(entry));
            }
        }
    }
    std::map<std::string, std::vector<SimulatedMenu>> menusByApp;
    if (auto it = json->find("menuBars"); it != json->end() && it->is_object()) {
        for (const auto& [path, entries] : it->items()) {
            if (!entries.is_array())
                continue;
            auto& bar = menusByApp[SystemPaths::resolve(path)];
            for (const auto& entry : entries) {
                if (!entry.is_object())
                    continue;
                SimulatedMenu menu;
                menu.title = entry.value("title", std::string());
                if (auto items = entry.find("items"); items != entry.end() && items->is_array()) {
                    for (const auto& item : *items)
                        menu.items.push_back(menuItemFrom(item));
                }
                bar.push_back(std::move(menu));
            }
        }
    }
    std::lock_guard lock(mutex);
    worldWindows = std::move(windowsByApp);
    worldMenus = std::move(menusByApp);
    return true;
}

// Records the owner name and menu bar before adding windows, so a handler of AXWindowCreated finds
// both in place. An app the world file does not mention gets just its name.
void WindowServer::attach(pid_t pid, const std::string& bundlePath, const std::string& ownerName) {
    std::vector<SimulatedWindow> windows;
    {
        std::lock_guard lock(mutex);
        ownerNames[pid] = ownerName;
        if (auto it = worldMenus.find(bundlePath); it != worldMenus.end())
            menus[pid] = it->second;
        // Copied out under the lock and added after it, because add takes the lock itself.
        if (auto it = worldWindows.find(bundlePath); it != worldWindows.end())
            windows = it->second;
    }
    // Added back to front so that the first window of the file ends up in front.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        SimulatedWindow window = *it;
        window.pid = pid;
        add(std::move(window));
    }
}

void WindowServer::followWorkspace(Workspace& workspace) {
    auto attachApp = [this](const RunningApplicationRef& app) {
        if (app && app->bundlePath())
            attach(app->processIdentifier(), *app->bundlePath(), app->localizedName().value_or(""));
    };
    // Catches up with apps launched before this call. Those that already have windows are skipped,
    // so they are not given a second set.
    for (const auto& app : workspace.runningApplications.get()) {
        if (windows(app->processIdentifier()).empty())
            attachApp(app);
    }
    // The observers capture this object and live as long as their tokens in workspaceTokens.
    workspace.notificationCenter
        .observe(WorkspaceNotification::didLaunchApplication,
                 [attachApp](const Notification& note) {
                     if (auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey))
                         attachApp(*app);
                 })
        .store(workspaceTokens);
    workspace.notificationCenter
        .observe(WorkspaceNotification::didTerminateApplication,
                 [this](const Notification& note) {
                     if (auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey))
                         removeWindows((*app)->processIdentifier());
                 })
        .store(workspaceTokens);
}

// Emits on the calling thread. The callers in this class release the lock first, so a handler can
// query or change windows from inside the notification.
void WindowServer::notify(pid_t pid, const std::string& name, std::uint32_t window) {
    accessibilityNotification.emit(pid, name, window);
}

} // namespace harbex
