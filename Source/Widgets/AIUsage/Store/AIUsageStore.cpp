/*
 * Keeps the AI-usage figures that the widget and the popup draw. Usage read by the service arrives
 * in applyReading, provider snapshots arrive through the hub, and applySnapshots merges the two
 * into published values that change only when the data differs. File, process and maintenance work
 * runs on the helper queue or in the service, and the results come back to the main thread, where
 * a shared alive flag drops those that arrive after the store is gone. Claude reads never overlap:
 * a request made during one is folded into a single follow-up. Construction wires up the hub and
 * the default services, but watching, the timer and the first reads begin with start().
 */
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include "Foundation/FileSystem.h"
#include "Platform/MainBundle.h"
#include "Platform/SystemPaths.h"
#include "Usage/Engine/AIApps.h"
#include "Usage/Engine/AIUsageHelperProgram.h"
#include "Usage/Engine/AIUsageInspector.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageRedaction.h"
#include "Usage/Engine/AIUsageSignal.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include <algorithm>
#include <cctype>

namespace harbex {

namespace {

// Holds the pointer in a function-local static, so it is created on first use and both shared()
// and resetShared() work on the same one.
std::unique_ptr<AIUsageStore>& sharedStore() {
    static std::unique_ptr<AIUsageStore> store;
    return store;
}

std::string lowercased(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which non-ASCII bytes can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Assigns only when the value differs, so observers aren't woken by a reading that brought nothing
// new. T is deduced from both arguments and must match exactly, which is why callers wrap plain
// values in std::optional first.
template <class T>
void publishIfChanged(Published<T>& published, T value) {
    if (!(published.get() == value))
        published = std::move(value);
}

} // namespace

// Builds the store over the user's real paths, log, defaults and hub on the first call, and again
// on the first call after resetShared(). The helper check, maintenance and bridge hooks stay empty
// here for the constructor to fill. The caller still has to call start().
AIUsageStore& AIUsageStore::shared() {
    auto& store = sharedStore();
    if (!store) {
        const std::string home = SystemPaths::home();
        Services services{AIUsagePaths(home)};
        services.log = &AIUsageLog::shared();
        services.defaults = UserDefaults::standard();
        services.hub = &AIProviderHub::shared();
        store = std::make_unique<AIUsageStore>(std::move(services));
    }
    return *store;
}

// Destroys the shared store, so references obtained earlier from shared() must not be used
// afterwards.
void AIUsageStore::resetShared() { sharedStore().reset(); }

// The log and the hub are dereferenced here, so both must be set in the services. services_ is
// declared before service_ and refresher, and must stay so, because their construction reads from
// it.
AIUsageStore::AIUsageStore(Services services)
    : services_(std::move(services)), service_(services_.paths, *services_.log),
      refresher(*services_.hub, services_.defaults, services_.providers) {
    if (!services_.checkHelper) {
        supervisor = std::make_shared<AIUsageHelperSupervisor>(AIUsageHelperControl(services_.paths));
        // The callback captures the log pointer and not the store, since the check that can
        // trigger it runs on the helper queue.
        AIUsageLog* log = services_.log;
        supervisor->willRestart = [log](const AIUsageHelperControl::Health& health) {
            log->write("helper " + lowercased(health.summary()) + "; starting it again");
        };
        // The hook shares ownership of the supervisor, so a check that is already queued still has
        // it.
        services_.checkHelper = [supervisor = supervisor](Date now) { return supervisor->check(now); };
    }
    if (!services_.maintenance) {
        // Captures copies of the paths and the log pointer, so a job on the helper queue builds
        // its own maintenance object without touching the store's members.
        services_.maintenance = [paths = services_.paths, log = services_.log] {
            AIUsageMaintenance maintenance(paths, *log);
            maintenance.helperProgram = bundledHelper();
            maintenance.bridgeProgram = bundledBridge();
            return maintenance;
        };
    }
    if (!services_.bridge)
        services_.bridge = [] { return bundledBridge(); };
    // A renewal's later asks come through the schedule's own door.
    services_.hub->setAsk([this](AIProviderID provider) { refresher.refresh(provider, true, false); });
    // A provider's new answer reaches the views through here, without waiting for the next Claude
    // read.
    cancellables.push_back(services_.hub->snapshots.observeDidChange([this](const auto&) { applySnapshots(); }));
}

// Completions hold their own reference to the flag, so they can still read it after the store is
// gone, find it false and return.
AIUsageStore::~AIUsageStore() {
    *alive = false;
    // The hub is not owned by the store and its ask handler captures this, so the handler has to
    // be taken back.
    services_.hub->setAsk({});
}

// Watching and listening come before the first reads, so a change that lands during them is noted
// as a follow-up and not missed.
void AIUsageStore::start() {
    assertMainThread();
    watchClaude();
    cancellables.push_back(AIUsageSignal::observe(
        AIUsageSignal::changed,
        [this] {
            // The helper stored what it found: read it, no scan of our own.
            fallbackScan.cancel();
            refreshClaude(false);
        },
        services_.bus));
    // Each round asks the providers without forcing them and renews the health and the overview.
    // It doesn't read the Claude usage, which is driven by the watcher, the helper's signal and
    // explicit refreshes.
    schedule =
        MainQueue::shared().scheduleRepeating(services_.scheduleInterval, services_.scheduleInterval / 10, [this] {
            refresher.refreshAll(false);
            checkHelper();
            refreshOverview();
        });
    applySnapshots();
    checkHelper();
    refreshOverview();
    updateInstalledBridge();
    refresher.refreshAll(false);
    // The health check queued above reports back later, so on a new store the helper still counts
    // as not running and this first read scans here.
    refreshClaude();
}

// Ends with false when nothing is shipped, the integration isn't installed, the copies already
// match or the installation fails. Running on the serial helper queue keeps the replacement from
// overlapping a set-up or removal job. The bridge hook itself is called on the main thread, while
// the capture is built.
void AIUsageStore::updateInstalledBridge(std::function<void(bool)> done) {
    assertMainThread();
    helperQueue.asyncThenMain(
        [paths = services_.paths, bridge = services_.bridge(), log = services_.log] {
            if (!bridge)
                return false;
            const ClaudeIntegration integration(paths.claude);
            if (!integration.isInstalled())
                return false;
            const auto shipped = FileSystem::readFile(*bridge);
            // An installed copy that can't be read counts as empty text, so it differs from any
            // non-empty shipped file and is replaced.
            if (!shipped || FileSystem::readFile(paths.claude.bridgeExecutable()).valueOr("") == *shipped)
                return false;
            if (auto installed = integration.installBridge(*bridge); !installed) {
                log->write("can't update the status-line bridge: " + installed.error().message);
                return false;
            }
            log->write("status-line bridge updated to this version");
            return true;
        },
        [alive = alive, done = std::move(done)](bool updated) {
            if (*alive && done)
                done(updated);
        });
}

// The old watcher goes first, so a failure leaves no watcher and an empty folder list. Claude
// changes are then picked up through the helper's signal or an explicit refresh.
void AIUsageStore::watchClaude() {
    assertMainThread();
    watcher.reset();
    watched = {services_.paths.claude.projects(), services_.paths.claude.bridgeFolder(),
               services_.paths.claudeDesktopSupport()};
    auto made = FileWatcher::watch(
        watched, services_.watchCoalesceSeconds,
        [this](std::vector<std::string> changed) {
            // Hidden files are locks and half-written copies: every read of the
            // bridge takes its ".lock", so they would wake us after each read of our own.
            const bool meaningful = std::any_of(changed.begin(), changed.end(), [](const std::string& path) {
                // Compares the first character of the last path component: "/a/b/.lock" is hidden,
                // "/a/b/log.jsonl" is not. A path ending in a slash leaves an empty name, which
                // counts as visible. One visible name in the batch is enough to cause a read.
                const auto slash = path.rfind('/');
                return path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") != 0;
            });
            if (meaningful)
                refreshClaude();
        },
        true);
    if (!made) {
        services_.log->write("can't watch the Claude folders: " + made.error().message);
        watched.clear();
        return;
    }
    watcher = std::move(*made);
}

// A health that hasn't been read yet counts as not running, so callers fall back to scanning here.
bool AIUsageStore::helperIsRunning() const { return helperHealth() && helperHealth()->isHealthy(); }

// Providers are asked in both cases, but the refreshing state and the scan belong to user
// requests. Both flags are cleared by the next reading that is applied, whichever call started it.
void AIUsageStore::refresh(bool userInitiated) {
    assertMainThread();
    refresher.refreshAll(userInitiated);
    if (!userInitiated)
        return;
    isRefreshing = true;
    endsUserRefresh = true;
    services_.log->write("refresh requested");
    if (!helperIsRunning()) {
        refreshClaude(true);
        return;
    }
    // A helper that finishes in time posts its changed signal, whose observer in start() cancels
    // the fallback and reads without scanning. Otherwise the delay runs out (5 seconds by default)
    // and the scan happens here. Cancelling the earlier handle first keeps repeated requests from
    // stacking up several scans.
    AIUsageSignal::post(AIUsageSignal::refresh, services_.bus);
    fallbackScan.cancel();
    fallbackScan = MainQueue::shared().postAfter(services_.fallbackScanDelay, [this] { refreshClaude(true); });
}

// Calls made during a read start nothing; they are merged into one follow-up that scans if any of
// them wanted to. Three calls with false, true and false, for example, give one more read with
// scan true.
void AIUsageStore::refreshClaude(std::optional<bool> scan) {
    assertMainThread();
    const bool scanning = scan.value_or(!helperIsRunning());
    if (claudeInFlight) {
        followUp = true;
        followUpScan = followUpScan || scanning;
        return;
    }
    claudeInFlight = true;
    // Marks the published usage as reading its history when a scan starts and no requests are
    // stored yet. The reading that follows replaces the whole value.
    if (claude() && scanning && !claude()->isReadingHistory && claude()->storedRequests == 0)
        claude.modify([](auto& usage) { usage->isReadingHistory = true; });
    service_.read(MainQueue::shared().now(), scanning, [this, alive = alive](ClaudeUsageService::Reading reading) {
        if (!*alive)
            return;
        // Cleared before the follow-up below, or refreshClaude would take this finished read for a
        // running one and merely queue itself again.
        claudeInFlight = false;
        applyReading(std::move(reading));
        if (followUp) {
            // The flags are copied and reset before the call. Left set, they would make each
            // finished read start another.
            const bool again = followUpScan;
            followUp = followUpScan = false;
            refreshClaude(again);
        }
    });
}

// Publishes one finished reading. lastReading must be stored before applySnapshots runs, because
// the Codex values are merged from it there.
void AIUsageStore::applyReading(ClaudeUsageService::Reading reading) {
    // The engine itself logs a scan that found something.
    // Transcripts that arrive after the apps were looked for mean Claude Code is
    // here now: the overview is read again, or the popup would say there is no
    // usage while the card counts it.
    const bool claudeUsed = reading.claudeLocal && !reading.claudeLocal->isEmpty();
    if (claudeUsed && apps() && !apps()->claudeCode)
        refreshOverview();
    lastReading = reading;
    publishIfChanged(historyProblem, reading.historyProblem);
    publishIfChanged(claude, std::optional<ClaudeUsage>(reading.claude));
    // Built anew for each reading, so a provider that the reading lacks drops out of the published
    // map.
    std::map<AIProviderID, LocalUsage> local;
    if (reading.claudeLocal)
        local[AIProviderID::claude] = *reading.claudeLocal;
    if (reading.codexLocal)
        local[AIProviderID::codex] = *reading.codexLocal;
    publishIfChanged(localUsage, std::move(local));
    applySnapshots();
    // Set once, so later readings don't notify its observers again.
    if (!hasLoaded())
        hasLoaded = true;
    lastRefresh = MainQueue::shared().now();
    if (endsUserRefresh) {
        endsUserRefresh = false;
        isRefreshing = false;
    }
}

// Derives the published limits, model windows and Codex usage from the hub's snapshots and the
// last reading. It runs when either source changes and also from start(), so it has to cope with
// both being absent.
void AIUsageStore::applySnapshots() {
    const auto& snapshots = services_.hub->snapshots.get();
    auto find = [&](AIProviderID provider) -> const ProviderSnapshot* {
        const auto found = snapshots.find(provider);
        return found == snapshots.end() ? nullptr : &found->second;
    };
    std::map<AIProviderID, std::vector<LiveModelWindow>> models;
    // A provider with no model windows gets no entry, not an empty list.
    for (AIProviderID provider : {AIProviderID::claude, AIProviderID::codex})
        if (const ProviderSnapshot* snapshot = find(provider); snapshot && !snapshot->modelWindows().empty())
            models[provider] = LimitGauges::modelWindows(*snapshot);
    publishIfChanged(modelWindows, std::move(models));

    const ProviderSnapshot* live = find(AIProviderID::codex);
    // Codex's own session logs carry the limits too, offline; the newer of the
    // two readings is shown.
    std::optional<ProviderSnapshot> local;
    // Wraps the limits from the session logs in a snapshot, so they can be compared by time and
    // converted exactly like a live answer. Either window may be missing and is then left out.
    if (lastReading && lastReading->codexSessionLimits) {
        const auto& found = *lastReading->codexSessionLimits;
        local.emplace();
        local->provider = AIProviderID::codex;
        local->fetchedAt = found.observedAt;
        for (const auto& window : {found.primary, found.secondary})
            if (window)
                local->windows.push_back(*window);
    }
    // The log reading wins only when it is strictly newer: live at 10:00 against logs at 10:05
    // shows the logs, while equal times keep the live answer. With neither source the limits are
    // cleared.
    const ProviderSnapshot* limitsFrom = live;
    if (local && (!live || local->fetchedAt > live->fetchedAt))
        limitsFrom = &*local;
    publishIfChanged(codexLimits,
                     limitsFrom ? std::optional<CodexLimits>(LimitGauges::codexLimits(*limitsFrom)) : std::nullopt);
    // Starts from the usage in the last reading, or from an empty one when just a snapshot or log
    // limits exist. The plan is taken from the live answer. recordedAt only moves forward: 9:50
    // from the reading, 10:00 live and 10:05 from the logs gives 10:05.
    std::optional<CodexUsage> usage = lastReading ? lastReading->codex : std::nullopt;
    if (live) {
        if (!usage)
            usage = CodexUsage{};
        usage->plan = live->plan;
        usage->recordedAt = std::max(usage->recordedAt, live->fetchedAt);
    }
    if (local) {
        if (!usage)
            usage = CodexUsage{};
        usage->recordedAt = std::max(usage->recordedAt, local->fetchedAt);
    }
    publishIfChanged(codex, usage);

    const ProviderSnapshot* quota = find(AIProviderID::antigravity);
    // A snapshot that has left the hub clears the published quota as well.
    publishIfChanged(antigravityQuota, quota ? std::optional<ProviderSnapshot>(*quota) : std::nullopt);
}

// The time is taken when the check is requested, so one that waits behind a maintenance job still
// carries the earlier time.
void AIUsageStore::checkHelper() {
    helperQueue.asyncThenMain([check = services_.checkHelper, now = MainQueue::shared().now()] { return check(now); },
                              [this, alive = alive](AIUsageHelperControl::Health health) {
                                  if (!*alive)
                                      return;
                                  publishIfChanged(helperHealth, std::optional<AIUsageHelperControl::Health>(health));
                              });
}

void AIUsageStore::refreshOverview() {
    struct Found {
        std::optional<std::string> text;
        Apps apps;
    };
    const AIUsagePaths paths = services_.paths;
    helperQueue.asyncThenMain(
        [paths, now = MainQueue::shared().now()] {
            Found found;
            found.apps.claudeCode =
                AIApps::claudeCodeCLI(paths.home).has_value() || FileSystem::isDirectory(paths.claude.claudeHome());
            found.apps.claudeDesktop = AIApps::find(AIApps::claudeDesktop(), paths.home).has_value();
            found.apps.chatGPT = AIApps::find(AIApps::chatGPT(), paths.home).has_value();
            // Opened separately on the helper queue, without going through the service. If it
            // can't be opened the text stays unset, and the apps are published while the previous
            // overview remains.
            if (auto database = ClaudeUsageDatabase::open(paths.database()))
                found.text =
                    AIUsageInspector::overview(paths, **database, AIUsageHelperControl(paths), false, now).text;
            return found;
        },
        [this, alive = alive](Found found) {
            if (!*alive)
                return;
            publishIfChanged(apps, std::optional<Apps>(found.apps));
            if (found.text)
                publishIfChanged(overview, found.text);
        });
}

// The job runs on the helper queue and must not touch the store. The completion is called once the
// follow-up reads have been requested, not finished, so the published values may still be the old
// ones at that point. If the store is gone, it isn't called.
void AIUsageStore::work(std::function<Steps(const AIUsageMaintenance&)> job, std::function<void(Steps)> completion) {
    assertMainThread();
    isWorking = true;
    helperQueue.asyncThenMain([job = std::move(job), make = services_.maintenance] { return job(make()); },
                              [this, alive = alive, completion = std::move(completion)](Steps steps) {
                                  if (!*alive)
                                      return;
                                  isWorking = false;
                                  if (supervisor)
                                      supervisor->forgetRestart();
                                  checkHelper();
                                  // A repair may have set an unusable history aside.
                                  service_.reopen();
                                  // Has to come after reopen(), so that the scan works on the
                                  // history the job left behind.
                                  refreshClaude(true);
                                  refreshOverview();
                                  if (completion)
                                      completion(std::move(steps));
                              });
}

void AIUsageStore::setUp(bool claudeStatusLine, std::function<void(Steps)> completion) {
    work([claudeStatusLine](const AIUsageMaintenance& maintenance) { return maintenance.setUp(claudeStatusLine); },
         std::move(completion));
}

std::optional<std::string> AIUsageStore::bundledHelper() { return AIUsageHelperProgram::shipped(); }

std::optional<std::string> AIUsageStore::bundledBridge() { return AIUsageHelperProgram::shippedBridge(); }

// Gathers the text on the helper queue with a self-test of its own. It leaves isWorking alone, and
// the completion isn't called if the store has gone by then.
void AIUsageStore::diagnostics(std::function<void(std::string)> completion) {
    assertMainThread();
    const AIUsagePaths paths = services_.paths;
    helperQueue.asyncThenMain(
        [paths, make = services_.maintenance, log = services_.log, now = MainQueue::shared().now()] {
            std::vector<std::string> lines;
            const auto version = MainBundle::infoString("CFBundleShortVersionString").value_or("");
            const auto build = MainBundle::infoString("CFBundleVersion").value_or("");
            int buildNumber = 0;
            // std::stoi throws on text without a leading number and on overflow; both count as 0,
            // which makes the version line read as unavailable. Version "1.4" with build "27"
            // gives "Harbex 1.4 (Build 27)".
            try {
                buildNumber = build.empty() ? 0 : std::stoi(build);
            } catch (...) {
                buildNumber = 0;
            }
            lines.push_back(version.empty() || buildNumber <= 0 ? std::string("Harbex (version unavailable)")
                                                                : "Harbex " + version + " (Build " + build + ")");
            lines.emplace_back();
            if (auto database = ClaudeUsageDatabase::open(paths.database()))
                lines.push_back(
                    AIUsageInspector::overview(paths, **database, AIUsageHelperControl(paths), false, now).text);
            else
                lines.push_back("The usage history can't be opened: " + database.error().message);
            lines.emplace_back();
            lines.push_back(AIUsageMaintenance::summary(make().test(now)));
            lines.emplace_back();
            lines.push_back("Recent log:");
            std::string text;
            for (const auto& line : lines)
                text += line + "\n";
            std::vector<std::string> recent = log->recent(40);
            // Indents log lines by two spaces and puts the line break before all but the first, so
            // the text ends without one.
            for (std::size_t index = 0; index < recent.size(); ++index)
                text += (index ? "\n  " : "  ") + recent[index];
            // With no log lines, the break after "Recent log:" would be left at the end, so it is
            // removed.
            if (recent.empty() && !text.empty())
                text.pop_back();
            // The log is redacted as it is written; older lines and the overview are redacted here too.
            return AIUsageRedaction::redact(text);
        },
        [alive = alive, completion = std::move(completion)](std::string text) {
            if (*alive && completion)
                completion(std::move(text));
        });
}

void AIUsageStore::repair(std::function<void(Steps)> completion) {
    work([](const AIUsageMaintenance& maintenance) { return maintenance.repair(); }, std::move(completion));
}

void AIUsageStore::removeHelper(std::function<void(Steps)> completion) {
    work([](const AIUsageMaintenance& maintenance) { return Steps{maintenance.uninstallHelper()}; },
         std::move(completion));
}

// Doesn't go through work() because it returns checks and not steps, and it requests no new reads
// afterwards.
void AIUsageStore::test(std::function<void(std::vector<AIUsageMaintenance::Check>)> completion) {
    assertMainThread();
    isWorking = true;
    helperQueue.asyncThenMain(
        [make = services_.maintenance, now = MainQueue::shared().now()] { return make().test(now); },
        [this, alive = alive, completion = std::move(completion)](std::vector<AIUsageMaintenance::Check> checks) {
            if (!*alive)
                return;
            isWorking = false;
            if (completion)
                completion(std::move(checks));
        });
}

// The order decides what is reported. An unread health gives unknown even if a history problem is
// known, and a history problem comes before a missing or stopped helper.
AIUsageSetupState AIUsageStore::setupState() const {
    using Kind = AIUsageHelperControl::Health::Kind;
    const auto& health = helperHealth();
    if (!health)
        return AIUsageSetupState::unknown();
    // Nothing is recorded into a history that can't be used, set up or not:
    // Repair (which also installs the helper) is the way out.
    if (const auto& problem = historyProblem())
        return AIUsageSetupState::needsAttention({*problem});
    if (health->kind() == Kind::notInstalled)
        return AIUsageSetupState::notSetUp();
    if (health->kind() != Kind::running)
        return AIUsageSetupState::helperProblem(health->summary());
    return AIUsageSetupState::ok();
}

// None when the provider has no snapshot yet or its snapshot names no plan.
std::optional<std::string> AIUsageStore::plan(AIProviderID provider) const {
    const auto& snapshots = services_.hub->snapshots.get();
    const auto found = snapshots.find(provider);
    if (found == snapshots.end() || !found->second.plan)
        return std::nullopt;
    return ClaudeUsageText::planName(*found->second.plan);
}

AIUsageValues AIUsageStore::values() const {
    AIUsageValues values;
    values.claude = claude();
    values.codex = codex();
    values.codexLimits = codexLimits();
    values.antigravity = antigravity();
    values.antigravityQuota = antigravityQuota();
    values.localUsage = localUsage();
    values.modelWindows = modelWindows();
    // Providers without a known plan are left out of the map, so a missing key means no plan name.
    for (AIProviderID provider : allAIProviders)
        if (auto name = plan(provider))
            values.plans[provider] = *name;
    values.snapshots = services_.hub->snapshots.get();
    return values;
}

} // namespace harbex
