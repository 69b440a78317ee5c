#pragma once

#include "Dock/System/BackgroundAppMonitor.h"
#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

class Workspace;

// Keeps the background app monitor's two sets current: which running apps are
// regular and which of them have no user window. Reads the window list off the
// main thread whenever the window server announces a change and on workspace
// changes, never two readings at once, and assigns a set only when it changed;
// nothing is read while nothing changes. A reading that finds what the last
// one handed over wakes the main thread only when it must (a full reading's
// time, a refresh asked for meanwhile).
class BackgroundAppWatcher {
public:
    static constexpr double fullReadingEvery = 10; // seconds

    static BackgroundAppWatcher& shared();
    static void resetShared();

    explicit BackgroundAppWatcher(BackgroundAppMonitor& monitor = BackgroundAppMonitor::shared(),
                                  Workspace* workspace = nullptr);
    ~BackgroundAppWatcher();

    // A running app as the reading needs it: taken on the main thread.
    struct RunningApp {
        pid_t pid = 0;
        bool isRegular = false;
    };
    struct Result {
        std::vector<pid_t> regular;    // sorted
        std::vector<pid_t> background; // sorted
        bool operator==(const Result&) const = default;
    };

    // Reads the window list. `known` (sorted) asks for a quick reading built on it.
    // The buffers are the caller's, kept between readings so that a steady state
    // allocates nothing.
    struct Buffers {
        std::vector<WindowListEntry> entries;
        std::vector<pid_t> withWindow;
    };
    // What the reading thread last handed to the main thread, and whether a
    // reading is under way (and was asked for again meanwhile): shared by both.
    struct Readings {
        enum State { idle, reading, readingAgain };
        std::atomic<int> state{idle};
        Buffers buffers;
        std::optional<Result> handedOver; // reading thread only
    };
    static Result read(const std::optional<std::vector<pid_t>>& known, const std::vector<RunningApp>& running,
                       Buffers& buffers);

    void refresh();
    int readingCount() const { return readings; }
    // A reading is under way off the main thread; its sets are not assigned yet.
    bool isReading() const { return readings_->state.load() != Readings::idle; }

private:
    // A reading's sets, handed over on the main thread.
    void finishReading(Result result, bool full);

    BackgroundAppMonitor& monitor;
    Workspace& workspace;
    Date fullReadAt{-1e12};
    int readings = 0;
    std::vector<RunningApp> running;
    std::optional<std::vector<pid_t>> knownRegular;
    std::vector<pid_t> lastBackground;
    std::shared_ptr<Readings> readings_ = std::make_shared<Readings>();
    std::vector<Subscription> observers;
    Subscription windowChanges;
    // A refresh is posted for the changes announced so far: a burst of them reads once.
    std::shared_ptr<std::atomic<bool>> refreshPosted = std::make_shared<std::atomic<bool>>(false);
    std::vector<TaskHandle> followUps;
    std::shared_ptr<BackgroundAppWatcher*> self;
    std::unique_ptr<SerialQueue> queue;
};

} // namespace harbex
