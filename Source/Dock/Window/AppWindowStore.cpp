/*
 * Reads an app's windows afresh on each targets call and keeps what later calls need: a roster per
 * app, and elements and tab buttons by window number. One reading passes through fixed steps, from
 * window list and Accessibility to candidates, roster, clean-up, tab search and result, and each
 * step relies on those before it. Accessibility events, app activation and reordering read nothing
 * themselves; they go through noteChange, which gathers them briefly and then tells the listeners.
 * When an app terminates, its roster and what belongs to it are dropped.
 */
#include "Dock/Window/AppWindowStore.h"

#include "Dock/Window/WindowSnapshots.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace harbex {

namespace {
// Held by pointer so that resetShared can destroy the store and the next shared call builds a new
// one.
std::unique_ptr<AppWindowStore>& sharedStore() {
    static std::unique_ptr<AppWindowStore> store;
    return store;
}

constexpr double minimumWidth = 120, minimumHeight = 80; // points
constexpr double minimumAlpha = 0.05;

// listedWindows fills this by position, so the order of the fields must match its braces.
struct Seen {
    int layer = 0;
    Rect bounds;
    double alpha = 1;
    bool onScreen = false;
    std::optional<std::string> title;
};
} // namespace

AppWindowStore& AppWindowStore::shared() {
    auto& store = sharedStore();
    if (!store)
        store = std::make_unique<AppWindowStore>();
    return *store;
}

void AppWindowStore::resetShared() { sharedStore().reset(); }

// A null snapshots service stays null and is resolved in dropSnapshot at each use, so building the
// store does not touch the shared snapshots.
AppWindowStore::AppWindowStore(Services services)
    : server(services.server ? *services.server : WindowServer::shared()),
      accessibility(services.accessibility ? *services.accessibility : AppAccessibility::shared()),
      snapshots(services.snapshots), self(std::make_shared<AppWindowStore*>(this)) {
    Workspace& workspace = services.workspace ? *services.workspace : Workspace::shared();
    // Gives null when the notification carries no app, and both handlers below then do nothing.
    auto appOf = [](const Notification& note) -> RunningApplicationRef {
        auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
        return app ? *app : nullptr;
    };
    workspace.notificationCenter
        .observe(WorkspaceNotification::didTerminateApplication,
                 [this, appOf](const Notification& note) {
                     assertMainThread();
                     if (auto app = appOf(note))
                         forget(app->processIdentifier());
                 })
        .store(workspaceTokens);
    workspace.notificationCenter
        .observe(WorkspaceNotification::didActivateApplication,
                 [this, appOf](const Notification& note) {
                     assertMainThread();
                     if (auto app = appOf(note))
                         noteChange(app->processIdentifier());
                 })
        .store(workspaceTokens);
}

// A flush still waiting is cancelled; its weak pointer to self covers one that runs regardless.
AppWindowStore::~AppWindowStore() { changeFlush.cancel(); }

void AppWindowStore::dropSnapshot(std::uint32_t id) { (snapshots ? *snapshots : WindowSnapshots::shared()).forget(id); }

// Missing permission and a failed read both give an empty list, which candidatesOf and
// rosterTargets take to mean that Accessibility said nothing. Windows without a number are left
// out because they cannot be matched with the window list, so each returned window has an id that
// later steps may dereference.
std::vector<AppWindowStore::AXWindow> AppWindowStore::accessibilityWindows(pid_t pid) const {
    if (!accessibility.isTrusted())
        return {};
    auto elements = accessibility.windows(pid);
    if (!elements)
        return {};
    const auto focused = accessibility.focusedWindow(pid);
    const auto main = accessibility.mainWindow(pid);
    std::vector<AXWindow> windows;
    for (const auto& element : *elements) {
        auto number = accessibility.windowNumber(element);
        if (!number || *number == 0)
            continue;
        AXWindow window;
        window.element = element;
        window.id = number;
        window.isMinimized = accessibility.isMinimized(element).value_or(false);
        window.title = accessibility.title(element);
        window.isFocused = focused && *focused == element;
        window.isMain = main && *main == element;
        windows.push_back(std::move(window));
    }
    return windows;
}

// What one reading of an app's windows found: the window server's list and
// the app's Accessibility windows.
struct AppWindowStore::Reading {
    // seen and existing cover all of the app's listed windows, even those too small or too faint
    // to become candidates.
    std::map<std::uint32_t, Seen> seen;
    std::vector<std::uint32_t> onScreenOrder;
    std::set<std::uint32_t> existing;
    std::vector<AXWindow> axWindows;
    // Points into axWindows, which must not be changed once the index is built.
    std::map<std::uint32_t, const AXWindow*> byID;
};

std::vector<AppWindowTarget> AppWindowStore::targets(pid_t pid) {
    auto list = server.windowList(false);
    // A failed reading leaves the roster, elements and tabs as they were; a list that merely lacks
    // this app goes on and updates them.
    if (!list)
        return {};
    Reading reading = listedWindows(*list, pid);
    reading.axWindows = accessibilityWindows(pid);
    indexAccessibilityWindows(reading);
    const auto candidates = candidatesOf(reading);
    // Creates an empty roster on the first reading. Map entries do not move, so the reference
    // stays valid through the steps below.
    auto& roster = rosters_[pid];
    const auto after = updateRoster(roster, reading, candidates);
    // Must come before findTabButtons, which skips windows that still have a remembered tab.
    forgetGone(pid, reading, after);
    findTabButtons(roster, reading);
    const auto focusedID = focusedWindow(reading, after);
    auto result = rosterTargets(pid, roster, focusedID, !reading.axWindows.empty());
    observe(pid);
    // An order set by the user is kept as it is; otherwise the focused window moves to the front.
    if (roster.isUserOrdered)
        return result;
    return WindowOrdering::focusedFirst(std::move(result), [](const AppWindowTarget& t) { return t.isFocused; });
}

// The app's windows in the window list, front to back.
AppWindowStore::Reading AppWindowStore::listedWindows(const std::vector<WindowListEntry>& list, pid_t pid) {
    Reading reading;
    for (const auto& entry : list) {
        if (entry.ownerPID != pid || entry.number == 0)
            continue;
        reading.seen[entry.number] = {entry.layer, entry.bounds, entry.alpha, entry.isOnScreen, entry.name};
        reading.existing.insert(entry.number);
        if (entry.isOnScreen)
            reading.onScreenOrder.push_back(entry.number);
    }
    return reading;
}

// Accessibility windows, indexed by number (the first of a number wins).
void AppWindowStore::indexAccessibilityWindows(Reading& reading) {
    for (const auto& window : reading.axWindows) {
        // Replaces the element from an earlier reading, so raising uses the latest one.
        elements_[*window.id] = window.element;
        reading.byID.emplace(*window.id, &window);
    }
}

// Joins both sources by window number and filters out what is no ordinary window. The
// Accessibility title is preferred, with the window list's name as the fallback. Because seen is a
// map, candidates come out by ascending number, not front to back.
std::vector<WindowRoster::Window> AppWindowStore::candidatesOf(const Reading& reading) const {
    const bool framesKnown = server.framesKnown();
    std::vector<WindowRoster::Window> candidates;
    for (const auto& [id, entry] : reading.seen) {
        const auto match = reading.byID.find(id);
        const AXWindow* ax = match == reading.byID.end() ? nullptr : match->second;
        std::string title;
        if (ax && ax->title && !ax->title->empty())
            title = *ax->title;
        else
            title = entry.title.value_or("");
        if (ax && title.empty())
            title = "window";
        // Where the desktop gives no frames, every window it lists is an app's own.
        const bool tooSmall =
            framesKnown && (entry.bounds.width() < minimumWidth || entry.bounds.height() < minimumHeight);
        // Written as a negated comparison so that a NaN alpha is refused too.
        if (entry.layer != 0 || !(entry.alpha > minimumAlpha) || tooSmall)
            continue;
        if (!entry.onScreen && title.empty())
            continue;
        // Without a matching Accessibility window, an off-screen window counts as minimized if
        // Accessibility listed nothing at all. If it did list others, this one is left
        // unminimized, and rosterTargets then takes it for a hidden tab.
        const bool minimized = ax ? ax->isMinimized : (!entry.onScreen && reading.axWindows.empty());
        candidates.push_back({id, title, entry.onScreen, minimized, entry.bounds});
    }
    return candidates;
}

// The roster's ids after the update. Pictures of windows that left it are of no further use.
std::vector<std::uint32_t> AppWindowStore::updateRoster(WindowRoster& roster, const Reading& reading,
                                                        const std::vector<WindowRoster::Window>& candidates) {
    const auto before = roster.ids();
    roster.update(reading.existing, candidates);
    auto after = roster.ids();
    for (auto id : before) {
        if (std::find(after.begin(), after.end(), id) == after.end())
            dropSnapshot(id);
    }
    return after;
}

// Tabs whose window is gone or has become the selected tab, and the elements
// of this app's windows that are gone.
void AppWindowStore::forgetGone(pid_t pid, const Reading& reading, const std::vector<std::uint32_t>& after) {
    std::erase_if(tabs_, [&](const auto& entry) {
        auto it = reading.seen.find(entry.first);
        return it == reading.seen.end() || it->second.onScreen;
    });
    // Another app's element is not in this reading either, so its owner is asked for before it is
    // dropped. An element whose owner cannot be read is kept.
    std::erase_if(elements_, [&](const auto& entry) {
        if (reading.existing.contains(entry.first) || std::find(after.begin(), after.end(), entry.first) != after.end())
            return false;
        auto owner = accessibility.processIdentifier(entry.second);
        return owner && *owner == pid;
    });
}

// Hidden windows that Accessibility does not list: their tab buttons.
void AppWindowStore::findTabButtons(const WindowRoster& roster, const Reading& reading) {
    std::vector<const WindowRoster::Window*> unresolved;
    for (const auto& window : roster.windows) {
        if (!window.isOnScreen && !window.isMinimized && !reading.byID.contains(window.id) &&
            !tabs_.contains(window.id))
            unresolved.push_back(&window);
    }
    for (const auto& ax : reading.axWindows) {
        // Each tabButtons call queries the other app, so the search ends once nothing is left to
        // find.
        if (unresolved.empty())
            break;
        if (ax.isMinimized)
            continue;
        auto entry = reading.seen.find(*ax.id);
        // Tab bars are read from windows that are on screen, since a hidden tab's button sits in a
        // visible window.
        if (entry == reading.seen.end() || !entry->second.onScreen)
            continue;
        auto buttons = accessibility.tabButtons(ax.element);
        if (!buttons)
            continue;
        std::erase_if(unresolved, [&](const WindowRoster::Window* window) {
            for (const auto& [label, button] : *buttons) {
                if (label == window->title) {
                    // The holder is stored with the button because activation raises that window
                    // before pressing the tab.
                    tabs_[window->id] = {button, ax.element};
                    return true;
                }
            }
            return false;
        });
    }
}

std::optional<std::uint32_t> AppWindowStore::focusedWindow(const Reading& reading,
                                                           const std::vector<std::uint32_t>& after) {
    // Accessibility's focused window comes first, then its main window, then the frontmost
    // on-screen window in the roster. With on-screen order 7, 5 and a roster holding just 5, the
    // last step gives 5. Ids from Accessibility are not compared with the roster, so one missing
    // there marks no target as focused.
    for (const auto& ax : reading.axWindows) {
        if (ax.isFocused)
            return ax.id;
    }
    for (const auto& ax : reading.axWindows) {
        if (ax.isMain)
            return ax.id;
    }
    for (auto id : reading.onScreenOrder) {
        if (std::find(after.begin(), after.end(), id) != after.end())
            return id;
    }
    return std::nullopt;
}

std::vector<AppWindowTarget> AppWindowStore::rosterTargets(pid_t pid, const WindowRoster& roster,
                                                           std::optional<std::uint32_t> focusedID,
                                                           bool accessibilityListed) const {
    std::vector<AppWindowTarget> result;
    result.reserve(roster.windows.size());
    for (const auto& window : roster.windows) {
        AppWindowTarget target{window.id,         pid,   window.title, focusedID == window.id, window.isMinimized,
                               window.isOnScreen, false, window.bounds};
        // A window on screen or minimized is no tab. Of the rest, one with a known button is a
        // tab, and so is any other when Accessibility listed windows for this app. Without such a
        // list the frame decides: tabs of one window share its frame, so a hidden window with
        // exactly the bounds of a visible one is taken for a tab.
        if (window.isOnScreen || window.isMinimized)
            target.isTab = false;
        else if (tabs_.contains(window.id))
            target.isTab = true;
        else if (accessibilityListed)
            target.isTab = true;
        else
            target.isTab =
                std::any_of(roster.windows.begin(), roster.windows.end(), [&](const WindowRoster::Window& other) {
                    return other.isOnScreen && other.bounds == window.bounds;
                });
        result.push_back(std::move(target));
    }
    return result;
}

// A miss costs one full reading of the app, which may also change its roster and tabs.
std::optional<AXElement> AppWindowStore::element(const AppWindowTarget& target) {
    if (auto it = elements_.find(target.id); it != elements_.end())
        return it->second;
    targets(target.pid);
    if (auto it = elements_.find(target.id); it != elements_.end())
        return it->second;
    return std::nullopt;
}

// Reads again on a miss, as element does. The result can still be empty, for instance when the tab
// has been selected meanwhile and its window is on screen.
std::optional<AppWindowStore::Tab> AppWindowStore::tab(const AppWindowTarget& target) {
    if (auto it = tabs_.find(target.id); it != tabs_.end())
        return it->second;
    targets(target.pid);
    if (auto it = tabs_.find(target.id); it != tabs_.end())
        return it->second;
    return std::nullopt;
}

// Ignored for an app whose windows have not been read yet. Otherwise listeners hear of the new
// order through the same delayed path as other changes.
void AppWindowStore::setOrder(pid_t pid, const std::vector<std::uint32_t>& order) {
    auto it = rosters_.find(pid);
    if (it == rosters_.end())
        return;
    it->second.setOrder(order);
    noteChange(pid);
}

// Handlers are called in the order they were added; the returned id is what stopListening needs.
UUID AppWindowStore::listen(Listener handler) {
    UUID id;
    listeners.emplace_back(id, std::move(handler));
    return id;
}

void AppWindowStore::stopListening(const UUID& id) {
    std::erase_if(listeners, [&](const auto& listener) { return listener.first == id; });
}

// Registers once per app. Without permission nothing is recorded, so a later targets call tries
// again and succeeds in registering once permission is there.
void AppWindowStore::observe(pid_t pid) {
    if (observers.contains(pid) || !accessibility.isTrusted())
        return;
    std::weak_ptr<AppWindowStore*> weak = self;
    observers[pid] = accessibility.observe(pid, [weak, pid](const std::string& name, const AXElement&) {
        static const std::set<std::string> watched{
            "AXFocusedWindowChanged", "AXMainWindowChanged",    "AXWindowCreated", "AXUIElementDestroyed",
            "AXWindowMiniaturized",   "AXWindowDeminiaturized", "AXTitleChanged",  "AXApplicationActivated"};
        if (pid == 0 || !watched.contains(name))
            return;
        // noteChange works on main-thread state, so the callback just posts. The weak pointer is
        // locked when the posted work runs, as the store may be gone by then.
        MainQueue::shared().post([weak, pid] {
            if (auto store = weak.lock())
                (*store)->noteChange(pid);
        });
    });
}

// The first change starts the timer and later ones join the set without restarting it, so a steady
// stream of events cannot put off the announcement. Changes to app 9 at 0, 0.02 and 0.05 s give
// each listener one call, about 0.06 s after the first.
void AppWindowStore::noteChange(pid_t pid) {
    pendingChanges.insert(pid);
    if (flushScheduled)
        return;
    flushScheduled = true;
    std::weak_ptr<AppWindowStore*> weak = self;
    changeFlush = MainQueue::shared().postAfter(changeCoalescing, [weak] {
        auto store = weak.lock();
        if (!store)
            return;
        AppWindowStore& self = **store;
        // The flag and the set are cleared before any handler runs, so a change made by a handler,
        // such as a setOrder call, schedules a new flush instead of being lost.
        self.flushScheduled = false;
        const auto changed = std::exchange(self.pendingChanges, {});
        for (auto pid : changed) {
            // Copied anew for each app: a handler removed during one app's round still finishes
            // that round but is not called for the next app.
            const auto current = self.listeners; // a handler may stop listening
            for (const auto& [id, handler] : current)
                handler(pid);
        }
    });
}

void AppWindowStore::forget(pid_t pid) {
    // Comes before the early return, so the subscription goes even when no roster exists, and a
    // new process with the same pid can be observed again.
    observers.erase(pid);
    auto it = rosters_.find(pid);
    if (it == rosters_.end())
        return;
    // The roster names the windows to clean up, so it is erased last.
    for (auto id : it->second.ids()) {
        elements_.erase(id);
        tabs_.erase(id);
        dropSnapshot(id);
    }
    rosters_.erase(it);
}

} // namespace harbex
