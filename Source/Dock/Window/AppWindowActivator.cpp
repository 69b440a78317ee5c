/*
 * Raises one window, or selects one hidden tab, on behalf of the main thread. activate looks up
 * the target's element or tab button there, then gives copies to a detached thread that acts,
 * waits and checks. Work that needs the main thread, such as activating the app or re-reading the
 * store, is posted back to the main queue. Without Accessibility permission, or when neither
 * element nor tab is found, the whole app is brought forward instead.
 */
#include "Dock/Window/AppWindowActivator.h"

#include "Dock/Model/AppActivator.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Window/AppWindowStore.h"
#include "Foundation/MainQueue.h"
#include "Platform/Workspace.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace harbex::AppWindowActivator {

namespace {
std::mutex waitMutex;
std::function<void(double)> waiter;

// The waiter is copied under the lock and called after its release, so a long wait holds up
// neither setWaitForTesting nor another sequence.
void wait(double seconds) {
    std::function<void(double)> w;
    {
        std::lock_guard lock(waitMutex);
        w = waiter;
    }
    if (w)
        w(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void raise(AppAccessibility& ax, const AXElement& element) {
    // An unknown minimized state is not equal to true, so such a window is left as it is.
    if (ax.isMinimized(element) == true)
        ax.setMinimized(element, false);
    ax.raise(element);
    ax.setMain(element);
    ax.setFocused(element);
}

void bringFrontmost(AppAccessibility& ax, pid_t pid, const RunningApplicationRef& app) {
    if (!ax.setFrontmost(pid))
        MainQueue::shared().post([app] { app->activate(); });
}

// Called for its side effects: targets re-reads the app's windows into the store, and the returned
// list is dropped.
void refreshStore(pid_t pid) {
    MainQueue::shared().post([pid] { AppWindowStore::shared().targets(pid); });
}

std::string describe(const AppWindowTarget& target, const RunningApplicationRef& app) {
    return std::to_string(target.id) + " '" + target.title + "' of " + app->localizedName().value_or("?");
}
} // namespace

void setWaitForTesting(std::function<void(double)> w) {
    std::lock_guard lock(waitMutex);
    waiter = std::move(w);
}

void activate(const AppWindowTarget& target) {
    assertMainThread();
    auto app = Workspace::shared().runningApplication(target.pid);
    if (!app)
        return;
    app->unhide();
    auto& ax = AppAccessibility::shared();
    if (!ax.isTrusted()) {
        AppActivator::bringForward(app);
        return;
    }
    auto& store = AppWindowStore::shared();
    auto element = store.element(target);
    if (!element) {
        if (auto tab = store.tab(target)) {
            DockTrace::note([&] { return "activate tab #" + describe(target, app); });
            std::thread([tab = *tab, pid = target.pid, app, id = target.id, &ax] {
                raise(ax, tab.holder);
                ax.press(tab.button);
                bringFrontmost(ax, pid, app);
                // The waits add up to at most 0.08 + 3 × 0.12 = 0.44 s. A window list that cannot
                // be read counts as not showing the tab, so the button is pressed again.
                for (int check = 0; check < 4; ++check) {
                    wait(check == 0 ? 0.08 : 0.12);
                    auto shown = WindowServer::shared().windowList(true);
                    bool onScreen = false;
                    for (const auto& entry : shown.value_or(std::vector<WindowListEntry>{}))
                        onScreen = onScreen || entry.number == id;
                    if (onScreen)
                        break;
                    ax.press(tab.button);
                }
                refreshStore(pid);
            }).detach();
            return;
        }
        // tab may just have read the app's windows anew, so the element gets a second lookup.
        element = store.element(target);
    }
    if (!element) {
        AppActivator::bringForward(app);
        return;
    }
    DockTrace::note([&] { return "activate #" + describe(target, app); });
    std::thread([element = *element, pid = target.pid, app, &ax] {
        raise(ax, element);
        bringFrontmost(ax, pid, app);
        for (int check = 0; check < 4; ++check) {
            wait(check == 0 ? 0.06 : 0.12);
            if (ax.focusedWindow(pid) == element)
                break;
            raise(ax, element);
        }
        refreshStore(pid);
    }).detach();
}

} // namespace harbex::AppWindowActivator
