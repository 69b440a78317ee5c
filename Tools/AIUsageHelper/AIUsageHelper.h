#pragma once

#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DarwinNotifications;

// The helper's work: keeps the usage history current while the user is away
// from the application. Scans on start, every `scanInterval`, when asked
// through "QZ.Harbex.ai-usage.refresh" and when the Claude folders change;
// says "QZ.Harbex.ai-usage.changed" after storing something new, and renews
// its heartbeat in "helper-status.json". Lives on the main queue.
class AIUsageHelper {
public:
    struct Options {
        double heartbeatInterval = 60; // seconds; well inside the control's 300
        double scanInterval = 300;     // seconds; the watches and the refresh signal cover the rest
        double coalesceSeconds = 1;    // a burst of transcript writes makes one scan
    };

    AIUsageHelper(AIUsagePaths paths, std::string label, DarwinNotifications& bus, Options options);
    ~AIUsageHelper();

    void start();
    // Safe from any thread (the signal waiter calls it): a scan under way ends
    // within the chunk it is reading, and no other scan starts.
    void requestStop();
    // Writes the last line; the caller ends the run loop.
    void stop();

private:
    void scan(const std::string& reason);
    void writeStatus();
    std::vector<std::string> watchedFiles() const;

    AIUsagePaths paths;
    AIUsageHelperControl control;
    DarwinNotifications& bus;
    Options options;
    AIUsageLog log;
    std::unique_ptr<AIUsageEngine> engine;

    Date startedAt;
    std::optional<Date> lastScanAt;
    std::optional<std::string> lastScan;
    std::vector<std::string> watching;
    std::atomic<bool> stopping{false};

    Subscription refreshObservation;
    std::vector<std::unique_ptr<FileWatcher>> watchers;
    Timer heartbeatTimer;
    Timer scanTimer;
};

} // namespace harbex
