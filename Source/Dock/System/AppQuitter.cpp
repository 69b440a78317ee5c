/*
 * Asks apps to quit and remembers when, so that one that lingers can be brought forward and later
 * reported as stuck. `quit` records the request, tells the callback, asks the app and posts a
 * delayed check; `isStuck` measures the request's age. The requests share one map keyed by process
 * id, holding the apps weakly.
 */
#include "Dock/System/AppQuitter.h"

#include "Foundation/MainQueue.h"

#include <map>
#include <memory>

namespace harbex::AppQuitter {

namespace {

struct Request {
    Date when;
    std::weak_ptr<RunningApplication> app;
};

QuitCallback& callback() {
    static QuitCallback current;
    return current;
}

std::map<pid_t, Request>& requests() {
    static std::map<pid_t, Request> current;
    return current;
}

// Only requests for apps that still run count; a process id can be reused.
void prune() {
    std::erase_if(requests(), [](const auto& entry) {
        auto app = entry.second.app.lock();
        return !app || app->isTerminated();
    });
}

} // namespace

void setOnQuit(QuitCallback newCallback) { callback() = std::move(newCallback); }

const QuitCallback& onQuit() { return callback(); }

bool quit(const RunningApplicationRef& app) {
    if (!app)
        return false;
    const pid_t pid = app->processIdentifier();
    // Recorded before the callback runs, so the callback can already see the request. Asking again
    // overwrites the time: requests at 10 s and 12 s make the app stuck only after 15 s.
    requests()[pid] = Request{MainQueue::shared().now(), app};
    if (auto announce = callback())
        announce(app);
    const bool accepted = app->terminate();
    // An app that refuses is brought forward at once: it is likely showing
    // why. One that accepted gets a second to close before its dialog is
    // brought forward.
    std::weak_ptr<RunningApplication> weakApp = app;
    MainQueue::shared().postAfter(accepted ? bringForwardDelay : 0.0, [weakApp, pid] {
        auto app = weakApp.lock();
        if (!app || app->isTerminated()) {
            auto found = requests().find(pid);
            // The process id may by now belong to another app with a request of its own; comparing
            // the apps leaves that entry in place.
            if (found != requests().end() && found->second.app.lock() == app)
                requests().erase(found);
            return;
        }
        app->unhide();
        app->activate();
    });
    return accepted;
}

bool forceQuit(const RunningApplicationRef& app) {
    if (!app)
        return false;
    // The polite request is dropped whatever the system answers, so `isStuck` turns false until
    // the next `quit`.
    requests().erase(app->processIdentifier());
    if (auto announce = callback())
        announce(app);
    return app->forceTerminate();
}

bool isStuck(const RunningApplicationRef& app) {
    prune();
    if (!app)
        return false;
    auto found = requests().find(app->processIdentifier());
    if (found == requests().end() || app->isTerminated())
        return false;
    return MainQueue::shared().now() - found->second.when > stuckAfter;
}

std::optional<Date> requestedAt(pid_t pid) {
    auto found = requests().find(pid);
    if (found == requests().end())
        return std::nullopt;
    return found->second.when;
}

void reset() { requests().clear(); }

} // namespace harbex::AppQuitter
