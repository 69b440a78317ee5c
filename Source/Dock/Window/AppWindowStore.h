#pragma once

#include "Dock/Window/AppWindowTarget.h"
#include "Dock/Window/WindowRoster.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Foundation/UUID.h"
#include "Platform/AppAccessibility.h"
#include "Platform/WindowServer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace harbex {

class Workspace;
class WindowSnapshots;

// The one source of truth about other apps' windows: the window list, the
// app's Accessibility windows and its tab bars joined into an ordered list of
// targets, with each app's roster, the elements and tab buttons that raising
// needs, and change announcements to listeners. Main thread only.
class AppWindowStore {
public:
    static AppWindowStore& shared();
    static void resetShared();

    struct Services {
        WindowServer* server = nullptr;
        AppAccessibility* accessibility = nullptr;
        Workspace* workspace = nullptr;
        WindowSnapshots* snapshots = nullptr;
    };
    // Null services take the shared ones.
    AppWindowStore() : AppWindowStore(Services{}) {}
    explicit AppWindowStore(Services services);
    ~AppWindowStore();
    AppWindowStore(const AppWindowStore&) = delete;
    AppWindowStore& operator=(const AppWindowStore&) = delete;

    struct Tab {
        AXElement button;
        AXElement holder;
    };

    // The app's windows and hidden tabs in display order.
    std::vector<AppWindowTarget> targets(pid_t pid);
    std::optional<AXElement> element(const AppWindowTarget& target);
    std::optional<Tab> tab(const AppWindowTarget& target);
    void setOrder(pid_t pid, const std::vector<std::uint32_t>& order);

    using Listener = std::function<void(pid_t)>;
    UUID listen(Listener handler);
    void stopListening(const UUID& id);

    static constexpr double changeCoalescing = 0.06; // seconds

    // For tests and the debug trace: what is remembered.
    const std::map<pid_t, WindowRoster>& rosters() const { return rosters_; }
    const std::map<std::uint32_t, AXElement>& elements() const { return elements_; }
    const std::map<std::uint32_t, Tab>& tabs() const { return tabs_; }
    bool isObserving(pid_t pid) const { return observers.contains(pid); }

private:
    struct AXWindow {
        AXElement element;
        std::optional<std::uint32_t> id;
        std::optional<std::string> title;
        bool isMinimized = false;
        bool isFocused = false;
        bool isMain = false;
    };

    std::vector<AXWindow> accessibilityWindows(pid_t pid) const;
    struct Reading;
    static Reading listedWindows(const std::vector<WindowListEntry>& list, pid_t pid);
    void indexAccessibilityWindows(Reading& reading);
    std::vector<WindowRoster::Window> candidatesOf(const Reading& reading) const;
    std::vector<std::uint32_t> updateRoster(WindowRoster& roster, const Reading& reading,
                                            const std::vector<WindowRoster::Window>& candidates);
    void forgetGone(pid_t pid, const Reading& reading, const std::vector<std::uint32_t>& after);
    void findTabButtons(const WindowRoster& roster, const Reading& reading);
    static std::optional<std::uint32_t> focusedWindow(const Reading& reading, const std::vector<std::uint32_t>& after);
    std::vector<AppWindowTarget> rosterTargets(pid_t pid, const WindowRoster& roster,
                                               std::optional<std::uint32_t> focusedID, bool accessibilityListed) const;
    void forget(pid_t pid);
    void noteChange(pid_t pid);
    void observe(pid_t pid);
    void dropSnapshot(std::uint32_t id);

    WindowServer& server;
    AppAccessibility& accessibility;
    WindowSnapshots* snapshots;

    std::map<pid_t, WindowRoster> rosters_;
    std::map<std::uint32_t, AXElement> elements_;
    std::map<std::uint32_t, Tab> tabs_;
    std::map<pid_t, Subscription> observers;
    std::vector<std::pair<UUID, Listener>> listeners;
    std::set<pid_t> pendingChanges;
    TaskHandle changeFlush;
    bool flushScheduled = false;
    std::vector<Subscription> workspaceTokens;
    std::shared_ptr<AppWindowStore*> self; // lets delayed work notice the store is gone
};

} // namespace harbex
