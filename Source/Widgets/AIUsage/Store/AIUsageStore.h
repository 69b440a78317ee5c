#pragma once

#include "Foundation/Date.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageHelperSupervisor.h"
#include "Usage/Engine/AIUsageMaintenance.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/Providers/AIProviderHub.h"
#include "Widgets/AIUsage/Store/AIProviderRefresher.h"
#include "Widgets/AIUsage/Store/AIUsageSetupState.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"
#include "Widgets/AIUsage/Store/ClaudeUsageService.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageLog;
class DarwinNotifications;

// The one AI-usage model the widget and the popup read. It joins the engine's
// pieces: the Claude folders' watcher and the helper's change notifications
// refresh the Claude usage; the providers are asked on the hub's schedule; the
// helper's health is checked (and a stopped helper restarted, logged) on a
// timer; and the published values are what every AI-usage view draws.
// Main thread only; slow work runs on the service's queue and the helper queue.
class AIUsageStore {
public:
    struct Services {
        AIUsagePaths paths;
        AIUsageLog* log = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        AIProviderHub* hub = nullptr;
        AIProviderRefresher::Configuration providers;
        DarwinNotifications* bus = nullptr; // the user's shared bus when null
        // Reads the helper's health (restarting it when due); runs off the main
        // thread. The supervisor over the user's helper unless a test says otherwise.
        std::function<AIUsageHelperControl::Health(Date)> checkHelper;

        // The set-up, repair, removal and self-test; over the paths and the log unless a test says otherwise.
        std::function<AIUsageMaintenance()> maintenance;

        // The status-line bridge this copy ships; the bundle's unless a test says otherwise.
        std::function<std::optional<std::string>()> bridge;

        double watchCoalesceSeconds = 0.5;
        double fallbackScanDelay = 5; // seconds a running helper gets to scan for us
        double scheduleInterval = 60; // seconds between the store's rounds (providers, helper)
    };

    static AIUsageStore& shared();
    static void resetShared();

    explicit AIUsageStore(Services services);
    ~AIUsageStore();
    AIUsageStore(const AIUsageStore&) = delete;
    AIUsageStore& operator=(const AIUsageStore&) = delete;

    // Watches, listens, starts the schedule and reads everything once.
    void start();

    Published<std::optional<ClaudeUsage>> claude;
    Published<std::optional<CodexUsage>> codex;
    Published<std::optional<CodexLimits>> codexLimits;
    Published<std::optional<AgentActivity>> antigravity;
    Published<std::optional<ProviderSnapshot>> antigravityQuota;
    Published<std::map<AIProviderID, LocalUsage>> localUsage;
    Published<std::map<AIProviderID, std::vector<LiveModelWindow>>> modelWindows;
    Published<std::optional<AIUsageHelperControl::Health>> helperHealth;
    Published<std::optional<std::string>> overview; // the diagnostics' overview text
    // Why the usage history can't be used (Repair sets such a history aside); none while it can.
    Published<std::optional<std::string>> historyProblem;
    Published<bool> hasLoaded{false};
    Published<bool> isRefreshing{false};
    Published<std::optional<Date>> lastRefresh;
    Published<bool> isWorking{false}; // a maintenance job runs
    // The AI apps found on this Mac, read with the overview.
    struct Apps {
        bool claudeCode = false; // its command-line program or its folder
        bool claudeDesktop = false;
        bool chatGPT = false; // its usage is not kept on this Mac
        bool operator==(const Apps&) const = default;
    };
    Published<std::optional<Apps>> apps;

    using Steps = std::vector<AIUsageMaintenance::Step>;
    // Each runs off the main thread while `isWorking` is set, then checks the
    // helper, scans and rebuilds the overview, and hands back its steps.
    // `claudeStatusLine` false leaves Claude Code's settings alone (the ChatGPT set-up).
    void setUp(bool claudeStatusLine, std::function<void(Steps)> completion);
    void setUp(std::function<void(Steps)> completion) { setUp(true, std::move(completion)); }
    void repair(std::function<void(Steps)> completion);
    void removeHelper(std::function<void(Steps)> completion);
    void test(std::function<void(std::vector<AIUsageMaintenance::Check>)> completion);
    void work(std::function<Steps(const AIUsageMaintenance&)> job, std::function<void(Steps)> completion);

    // The text Copy Diagnostics puts on the clipboard: version, a fresh overview,
    // a self-test and the recent log, with every secret taken out.
    void diagnostics(std::function<void(std::string)> completion);

    // The helper and the status-line bridge this copy of Harbex ships; none when missing.
    static std::optional<std::string> bundledHelper();
    static std::optional<std::string> bundledBridge();

    AIUsageSetupState setupState() const;
    // The provider's plan as the live answer names it, in words.
    std::optional<std::string> plan(AIProviderID provider) const;
    // Everything the views draw, read at once.
    AIUsageValues values() const;

    // Asks every provider (forced when the user asked) and, when the user
    // asked, has the running helper scan, or scans here.
    void refresh(bool userInitiated);
    // With `scan` unset, scans here only when the helper is not running. While
    // a read is in flight another one (and its scan) is noted to follow.
    void refreshClaude(std::optional<bool> scan = std::nullopt);
    // Replaces the watcher of the transcripts, the bridge folder and Claude Desktop's folder.
    void watchClaude();
    // Reads the helper's health off the main thread and publishes it.
    void checkHelper();
    void refreshOverview();
    // When Claude Code's status line runs our bridge and the copy there differs
    // from the one this Harbex ships (an update, a damaged file), puts ours in
    // its place; off the main thread, logged. `done` learns whether it did.
    void updateInstalledBridge(std::function<void(bool)> done = {});

    AIProviderRefresher& providers() { return refresher; }
    AIProviderHub& hub() { return *services_.hub; }
    UserDefaults& defaults() { return *services_.defaults; }
    ClaudeUsageService& service() { return service_; }
    const AIUsagePaths& paths() const { return services_.paths; }
    AIUsageLog& log() { return *services_.log; }
    const std::vector<std::string>& watchedFolders() const { return watched; }
    // The supervisor over the user's helper; none when the services brought their own check.
    AIUsageHelperSupervisor* helperSupervisor() { return supervisor.get(); }

private:
    void applyReading(ClaudeUsageService::Reading reading);
    void applySnapshots();
    bool helperIsRunning() const;

    Services services_;
    ClaudeUsageService service_;
    AIProviderRefresher refresher;
    std::shared_ptr<AIUsageHelperSupervisor> supervisor;
    std::unique_ptr<FileWatcher> watcher;
    std::vector<std::string> watched;
    std::vector<Subscription> cancellables;
    Timer schedule;
    TaskHandle fallbackScan;
    std::optional<ClaudeUsageService::Reading> lastReading;

    bool claudeInFlight = false;
    bool followUp = false;
    bool followUpScan = false;
    bool endsUserRefresh = false;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Declared last: it finishes its work before the rest goes.
    SerialQueue helperQueue{"AIUsage.helper"};
};

} // namespace harbex
