/*
 * Runs scans of the usage history on the main queue and publishes the helper's state. start()
 * connects a refresh signal, file watchers and two timers; all but the heartbeat timer lead to
 * scan(), which opens the engine when needed, records the outcome and calls writeStatus(). The
 * atomic `stopping` flag is the one member set from another thread, so requestStop() comes first
 * and stop() then takes the sources down on the main thread.
 */
#include "AIUsageHelper.h"

#include "Platform/DarwinNotifications.h"
#include "Usage/Engine/AIUsageSignal.h"

#include <unistd.h>

namespace harbex {

// In the initialisers `paths` is the parameter, not the member. It is copied rather than moved, so
// it is still whole when `control` and `log` are built from it.
AIUsageHelper::AIUsageHelper(AIUsagePaths paths, std::string label, DarwinNotifications& bus, Options options)
    : paths(paths), control(paths, std::move(label)), bus(bus), options(options), log(paths.log(), "helper") {}

AIUsageHelper::~AIUsageHelper() = default;

std::vector<std::string> AIUsageHelper::watchedFiles() const {
    return {paths.claude.pendingSamples(), paths.claude.snapshot(), paths.claudeDesktopPlanHistory()};
}

void AIUsageHelper::start() {
    auto& queue = MainQueue::shared();
    startedAt = queue.now();

    refreshObservation = AIUsageSignal::observe(
        AIUsageSignal::refresh, [this] { scan("refresh"); }, &bus);
    // `watching` goes into the status file. A path is added only after its watcher was made, so
    // the list shows what the helper really listens to.
    watching.push_back(AIUsageSignal::refresh);

    // Missing folders are fine: the watcher reports them when Claude makes them.
    const auto onChange = [this](const std::vector<std::string>&) { scan("change"); };
    if (auto watcher = FileWatcher::watch({paths.claude.projects()}, options.coalesceSeconds, onChange, true)) {
        watchers.push_back(std::move(*watcher));
        watching.push_back(paths.claude.projects());
    } else {
        // A failed watch is logged and start() goes on: the scan timer still picks up changes,
        // only later.
        log.write("helper can't watch " + paths.claude.projects() + ": " + watcher.error().message);
    }
    if (auto watcher = FileWatcher::watch(watchedFiles(), options.coalesceSeconds, onChange)) {
        watchers.push_back(std::move(*watcher));
        for (const auto& file : watchedFiles())
            watching.push_back(file);
    } else {
        log.write("helper can't watch the status-line files: " + watcher.error().message);
    }

    log.write("helper started (pid " + std::to_string(::getpid()) + ")");
    // Written once everything listens, so a reader that sees it can ask for a scan.
    writeStatus();

    heartbeatTimer =
        queue.scheduleRepeating(options.heartbeatInterval, options.heartbeatInterval / 10, [this] { writeStatus(); });
    scanTimer = queue.scheduleRepeating(options.scanInterval, options.scanInterval / 10, [this] { scan("timer"); });
    // Posted after the timers are set, so the first scan is one more task on the queue and not
    // part of start().
    queue.post([this] { scan("start"); });
}

void AIUsageHelper::requestStop() { stopping = true; }

void AIUsageHelper::stop() {
    heartbeatTimer.invalidate();
    scanTimer.invalidate();
    watchers.clear();
    refreshObservation = Subscription();
    log.write("helper stopped");
}

void AIUsageHelper::scan(const std::string& reason) {
    if (stopping)
        return;
    // Read once, before the work, so `lastScanAt` is when a scan began. writeStatus() reads the
    // clock again, so after a long scan the heartbeat is later than `lastScanAt`.
    const Date now = MainQueue::shared().now();
    if (!engine) {
        // A history that can't be opened now may open on the next pass.
        auto opened = AIUsageEngine::open(paths, log);
        if (!opened) {
            // `engine` stays null here, so the next trigger tries the open again. The status is
            // written as well, so readers learn why no scan happened.
            lastScanAt = now;
            lastScan = "the history couldn't be opened (" + AIUsageEngine::describe(opened.error()) + ")";
            log.write("helper " + reason + " scan: " + *lastScan);
            writeStatus();
            return;
        }
        engine = std::move(*opened);
        // Lets a scan under way see requestStop(); the check at the top only keeps new ones from
        // starting.
        engine->stopRequested = [this] { return stopping.load(); };
    }
    const auto report = engine->scan(now);
    lastScanAt = now;
    lastScan = report.summary();
    writeStatus();
    // Posted after the status is written, so a listener that reads the file on this signal finds
    // this scan in it.
    if (report.foundNewData())
        AIUsageSignal::post(AIUsageSignal::changed, &bus);
}

// Rebuilds the whole status from the members each time, so every scan renews the heartbeat too,
// not just the timer.
void AIUsageHelper::writeStatus() {
    AIUsageHelperStatus status;
    status.pid = static_cast<std::int32_t>(::getpid());
    status.startedAt = startedAt;
    status.heartbeatAt = MainQueue::shared().now();
    status.lastScanAt = lastScanAt;
    status.lastScan = lastScan;
    status.watching = watching;
    control.writeStatus(status);
}

} // namespace harbex
