/*
 * Works out on a serial queue which running regular apps own a user window, and hands the main
 * thread two sorted pid lists that become the monitor's `regular` and `backgroundOnly` sets.
 * Workspace notifications, their delayed follow-ups and window-server changes all lead to
 * refresh(), which claims the shared state, copies the running apps and queues read().
 * finishReading() then assigns the sets that differ and frees the state for the next reading.
 * Callbacks reach the watcher through a weak pointer to `self`, so one that runs late finds
 * nothing to act on.
 */
#include "Dock/Window/BackgroundAppWatcher.h"

#include "Dock/Window/AppWindowPresence.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <set>

namespace harbex {

namespace {
// Returned by reference so that shared() can fill the slot and resetShared() can empty it; the
// next shared() then builds a new watcher.
std::unique_ptr<BackgroundAppWatcher>& sharedWatcher() {
    static std::unique_ptr<BackgroundAppWatcher> watcher;
    return watcher;
}
} // namespace

BackgroundAppWatcher& BackgroundAppWatcher::shared() {
    auto& watcher = sharedWatcher();
    if (!watcher)
        watcher = std::make_unique<BackgroundAppWatcher>();
    return *watcher;
}

void BackgroundAppWatcher::resetShared() { sharedWatcher().reset(); }

BackgroundAppWatcher::BackgroundAppWatcher(BackgroundAppMonitor& monitor, Workspace* ws)
    : monitor(monitor), workspace(ws ? *ws : Workspace::shared()), self(std::make_shared<BackgroundAppWatcher*>(this)),
      queue(std::make_unique<SerialQueue>("Harbex.backgroundApps")) {
    std::weak_ptr<BackgroundAppWatcher*> weak = self;
    for (const char* name :
         {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication,
          WorkspaceNotification::didHideApplication, WorkspaceNotification::didUnhideApplication,
          WorkspaceNotification::didActivateApplication, WorkspaceNotification::activeSpaceDidChange}) {
        const std::string notification = name;
        workspace.notificationCenter
            .observe(notification,
                     [weak, notification](const Notification&) {
                         auto watcher = weak.lock();
                         if (!watcher)
                             return;
                         BackgroundAppWatcher& self = **watcher;
                         // A quick reading extends the known list only with apps that have a
                         // window, so a regular app that launches without one would be left out. A
                         // time far in the past lets a refresh() that starts now choose a full
                         // reading.
                         if (notification == WorkspaceNotification::didLaunchApplication ||
                             notification == WorkspaceNotification::didTerminateApplication)
                             self.fullReadAt = Date(-1e12);
                         self.refresh();
                         if (notification != WorkspaceNotification::didActivateApplication)
                             return;
                         // An activation settles its windows over a moment.
                         std::erase_if(self.followUps, [](const TaskHandle& h) { return !h.isPending(); });
                         // The handles are kept so that the destructor can cancel them; those
                         // already run were dropped just above, which keeps the list short.
                         for (double delay : {0.15, 0.4}) {
                             self.followUps.push_back(MainQueue::shared().postAfter(delay, [weak] {
                                 if (auto w = weak.lock())
                                     (*w)->refresh();
                             }));
                         }
                     })
            .store(observers);
    }
    // Every change of the windows passes through the window server, the real
    // desktop's as it mirrors the window manager's events: no window needs a poll.
    windowChanges = WindowServer::shared().windowsChanged.connect([weak, posted = refreshPosted] {
        // The spaces and minimized windows kept for a moment are stale now.
        WindowSpaces::forgetCaches();
        // exchange() returns the old value: true means a refresh is already waiting on the main
        // queue. Five changes before it runs therefore lead to one refresh.
        if (posted->exchange(true))
            return;
        MainQueue::shared().post([weak, posted] {
            // Cleared before refreshing, so that a change announced during the refresh posts
            // another one instead of being swallowed.
            posted->store(false);
            if (auto w = weak.lock())
                (*w)->refresh();
        });
    });
    // Fills the sets without waiting for a first event; subscribing came first, so changes from
    // here on are noticed.
    refresh();
}

BackgroundAppWatcher::~BackgroundAppWatcher() {
    // The sources of new refreshes are cut off before the queue is torn down.
    windowChanges.cancel();
    for (auto& handle : followUps)
        handle.cancel();
    observers.clear();
    queue.reset(); // finishes a reading under way; its answer finds the watcher gone
}

void BackgroundAppWatcher::refresh() {
    assertMainThread();
    // The reading thread may end a reading (back to idle) at any moment meanwhile.
    for (;;) {
        int seen = Readings::idle;
        // On failure the exchange writes the actual state into `seen`. Idle becomes reading and
        // this call goes on; reading becomes readingAgain and this call leaves the work to
        // finishReading(). If the reading thread returns to idle between the two exchanges, both
        // fail and the loop tries to claim the state again.
        if (readings_->state.compare_exchange_strong(seen, Readings::reading))
            break;
        // Under way: one more reading follows it.
        if (seen == Readings::readingAgain || readings_->state.compare_exchange_strong(seen, Readings::readingAgain))
            return;
    }
    ++readings;
    // With the last full reading at 100 s, a refresh at 109 s is quick and one at 110 s is full.
    // The initial -1e12 makes the first one full.
    const bool full = MainQueue::shared().now() - fullReadAt >= fullReadingEvery;
    std::optional<std::vector<pid_t>> known = full ? std::nullopt : knownRegular;
    // The running apps are read here, on the main thread, into a reused list.
    running.clear();
    for (const auto& app : workspace.runningApplications.get())
        running.push_back({app->processIdentifier(), app->activationPolicy() == ActivationPolicy::regular});
    std::weak_ptr<BackgroundAppWatcher*> weak = self;
    // The reading thread gets its own copy, since the next refresh() rewrites the member list on
    // the main thread.
    auto apps = std::make_shared<std::vector<RunningApp>>(running);
    queue->async([weak, full, known = std::move(known), apps, shared = readings_]() mutable {
        Result result = read(known, *apps, shared->buffers);
        // Most readings find what the last one found: the main thread need not
        // wake for them, unless it must note a full reading or read again.
        if (!full && shared->handedOver == result) {
            int reading = Readings::reading;
            // This fails only when refresh() has asked for another reading meanwhile. The equal
            // result is then posted all the same, because finishReading() is what starts the next
            // one.
            if (shared->state.compare_exchange_strong(reading, Readings::idle))
                return;
        }
        shared->handedOver = result;
        MainQueue::shared().post([weak, full, result = std::move(result)]() mutable {
            auto watcher = weak.lock();
            if (!watcher)
                return;
            (*watcher)->finishReading(std::move(result), full);
        });
    });
}

void BackgroundAppWatcher::finishReading(Result result, bool full) {
    if (full)
        fullReadAt = MainQueue::shared().now();
    // The state must be idle before refresh() is called below; otherwise refresh() would only mark
    // readingAgain and return, and no reading would start.
    const bool again = readings_->state.exchange(Readings::idle) == Readings::readingAgain;
    if (!knownRegular || *knownRegular != result.regular) {
        knownRegular = result.regular;
        monitor.regular = std::set<pid_t>(result.regular.begin(), result.regular.end());
    }
    // `lastBackground` starts empty, so an empty first answer leaves the monitor's set untouched.
    if (lastBackground != result.background) {
        lastBackground = result.background;
        monitor.backgroundOnly = std::set<pid_t>(result.background.begin(), result.background.end());
    }
    if (again)
        refresh();
}

BackgroundAppWatcher::Result BackgroundAppWatcher::read(const std::optional<std::vector<pid_t>>& known,
                                                        const std::vector<RunningApp>& running, Buffers& buffers) {
    Result result;
    auto list = WindowServer::shared().windowList(false);
    // Without a window list no app can be called windowless: the background list stays empty, and
    // a quick reading repeats the known apps.
    if (!list) {
        if (known)
            result.regular = *known;
        return result;
    }
    const bool framesKnown = WindowServer::shared().framesKnown();
    buffers.entries.swap(*list);
    auto& entries = buffers.entries;
    // Judged over the whole list: one entry with a name, even an empty one, is enough.
    bool titlesAvailable = false;
    for (const auto& entry : entries)
        titlesAvailable = titlesAvailable || entry.name.has_value();
    // Group by owner: sorting keeps each app's windows together without a map.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WindowListEntry& a, const WindowListEntry& b) { return a.ownerPID < b.ownerPID; });

    auto& withWindow = buffers.withWindow;
    withWindow.clear();
    std::vector<AppWindowPresence::Window> windows;
    // The inner loop advances `i` past one owner's run. For owners 5, 5, 9 the first pass takes
    // entries 0 and 1, the second entry 2. Pids thus enter `withWindow` in ascending order and
    // once each, as the set operations below require.
    for (std::size_t i = 0; i < entries.size();) {
        const pid_t pid = entries[i].ownerPID;
        windows.clear();
        for (; i < entries.size() && entries[i].ownerPID == pid; ++i) {
            const auto& entry = entries[i];
            AppWindowPresence::Window window{entry.layer, entry.bounds.width(), entry.bounds.height(),
                                             entry.alpha, entry.isOnScreen,     entry.name,
                                             false,       framesKnown};
            // The spaces are asked only about off-screen, titled windows on layer 0 of at least
            // 120 by 80; for the rest `isPutAway` stays false.
            if (!entry.isOnScreen && entry.layer == 0 && entry.name && !entry.name->empty() && window.width >= 120 &&
                window.height >= 80)
                window.isPutAway = WindowSpaces::isPutAway(entry.number, pid);
            windows.push_back(std::move(window));
        }
        if (AppWindowPresence::hasUserWindow(windows, titlesAvailable))
            withWindow.push_back(pid);
    }

    auto isRunningRegular = [&](pid_t pid) {
        return std::any_of(running.begin(), running.end(),
                           [pid](const RunningApp& app) { return app.pid == pid && app.isRegular; });
    };
    if (known) {
        std::set_union(known->begin(), known->end(), withWindow.begin(), withWindow.end(),
                       std::back_inserter(result.regular));
        // The union can hold apps that have quit and window owners that are not regular. Known
        // {10, 20} and owners {20, 30, 40} give {10, 20, 30, 40}; if 10 has quit and 40 is not
        // regular, {20, 30} remains.
        std::erase_if(result.regular, [&](pid_t pid) { return !isRunningRegular(pid); });
    } else {
        for (const auto& app : running) {
            if (app.isRegular)
                result.regular.push_back(app.pid);
        }
        // The running apps come in no promised order, while set_difference here and set_union in
        // the next quick reading need sorted input.
        std::sort(result.regular.begin(), result.regular.end());
        result.regular.erase(std::unique(result.regular.begin(), result.regular.end()), result.regular.end());
    }
    // Regular {10, 20, 30} with owners {20, 40} gives background {10, 30}.
    std::set_difference(result.regular.begin(), result.regular.end(), withWindow.begin(), withWindow.end(),
                        std::back_inserter(result.background));
    return result;
}

} // namespace harbex
