#pragma once

#include "Dock/System/BackgroundAppMonitor.h"
#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"

#include <memory>
#include <optional>
#include <vector>

namespace harbex {

class Workspace;

// Keeps the background app monitor's two sets current: which running apps are
// regular and which of them have no user window. Reads the window list off the
// main thread every 0.5 s and on workspace changes, never two readings at once,
// and assigns a set only when it changed.
class BackgroundAppWatcher {
public:
    static constexpr double interval = 0.5; // seconds
    static constexpr double tolerance = 0.1;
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
    };

    // Reads the window list. `known` (sorted) asks for a quick reading built on it.
    // The buffers are the caller's, kept between readings so that a steady state
    // allocates nothing.
    struct Buffers {
        std::vector<WindowListEntry> entries;
        std::vector<pid_t> withWindow;
    };
    static Result read(const std::optional<std::vector<pid_t>>& known, const std::vector<RunningApp>& running,
                       Buffers& buffers);

    void refresh();
    int readingCount() const { return readings; }
    // A reading is under way off the main thread; its sets are not assigned yet.
    bool isReading() const { return reading; }

private:
    BackgroundAppMonitor& monitor;
    Workspace& workspace;
    Timer timer;
    bool reading = false;
    bool again = false;
    Date fullReadAt{-1e12};
    int readings = 0;
    std::vector<RunningApp> running;
    std::optional<std::vector<pid_t>> knownRegular;
    std::vector<pid_t> lastBackground;
    std::shared_ptr<Buffers> buffers = std::make_shared<Buffers>();
    std::vector<Subscription> observers;
    std::vector<TaskHandle> followUps;
    std::shared_ptr<BackgroundAppWatcher*> self;
    std::unique_ptr<SerialQueue> queue;
};

} // namespace harbex
