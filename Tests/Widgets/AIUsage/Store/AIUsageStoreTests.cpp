/*
 * Runs the usage store end to end over a temporary home: files are written as Claude Code and
 * Codex would write them, and the tests wait until the store publishes the matching numbers. The
 * store works in the background and delivers through the main queue, which the test thread owns
 * and must keep running with pump, or nothing arrives. Each test prepares its files, calls start
 * and then waits on a condition with a time limit. A second fixture begins with a damaged history
 * to check the repair.
 */
#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/DarwinNotifications.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageSignal.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/Providers/ProvidersFixtures.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace harbex;
using Health = AIUsageHelperControl::Health;

namespace {

// The Z in the format is literal text, so the date has to be formatted in UTC for it to be true.
std::string isoTime(Date date) { return Calendar(TimeZone::utc()).format(date, "yyyy-MM-dd'T'HH:mm:ss'Z'"); }

// One transcript line with its closing newline. Input is fixed at 10 tokens, so an output of 500
// makes 510 in total. The id goes into both the message and the request, so lines with different
// ids count as separate requests.
std::string assistantLine(const std::string& id, Date at, int output) {
    return R"({"type":"assistant","sessionId":"s","requestId":"r-)" + id + R"(","timestamp":")" + isoTime(at) +
           R"(","message":{"id":")" + id +
           R"(","model":"claude-opus-4-1","content":[],"usage":{"input_tokens":10,"output_tokens":)" +
           std::to_string(output) + "}}}\n";
}

// A store over a real temporary home, driven by the real clock: the watcher,
// the history's queue and the status-line tool all run for real, and the test
// runs the main queue while it waits.
class AIUsageStoreLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue is tied to this thread so that pump can run its tasks. Work left over from an
        // earlier test is dropped before this one starts.
        MainQueue::shared().bindToCurrentThread();
        MainQueue::shared().removeAllWork();
        AIProviderHub::Services hubServices;
        hubServices.home = home.path;
        hub = std::make_unique<AIProviderHub>(hubServices);
        AIUsageStore::Services services{paths};
        // The log, hub and bus are handed over as plain pointers to members of the fixture, which
        // therefore have to outlive the store.
        services.log = &log;
        services.defaults = defaults;
        services.hub = hub.get();
        services.bus = &bus;
        // The helper is reported as not installed, so the expected setup state does not depend on
        // the machine the test runs on.
        services.checkHelper = [](Date) { return Health::notInstalled(); };
        // Nobody here is signed in; the providers' asks end at once.
        services.providers.keychain = [](const std::string&, bool) { return ProviderCredentials::KeychainRead{}; };
        store = std::make_unique<AIUsageStore>(std::move(services));
    }
    void TearDown() override {
        // The store goes first, while the hub, log and bus it points to are still there. Clearing
        // the queue afterwards also removes what the store posted up to its end; the other order
        // could leave such work for the next test.
        store.reset();
        MainQueue::shared().removeAllWork();
    }

    // Runs the main queue until `condition` holds; false after `seconds` of real time.
    bool pump(const std::function<bool()>& condition, double seconds) {
        return harbex::testing::waitUntil(
            [&] {
                MainQueue::shared().runDueTasks();
                return condition();
            },
            std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    }

    // Gives -1 while no Claude usage is published, so a loaded but empty history, which gives 0,
    // can be told from one not loaded yet.
    std::int64_t storedRequests() const { return store->claude() ? store->claude()->storedRequests : -1; }

    // The order matters: paths are built from the home and the log from the paths, so they must
    // follow each other this way. The store comes last and is thus destroyed before what it uses.
    ProvidersHome home;
    AIUsagePaths paths{home.path};
    AIUsageLog log{paths.log(), "app"};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("store");
    InProcessDarwinNotifications bus;
    std::unique_ptr<AIProviderHub> hub;
    std::unique_ptr<AIUsageStore> store;
};

TEST_F(AIUsageStoreLiveTest, TranscriptsAndTheStatusLineReachThePublishedUsageWithoutARestart) {
    store->start();
    ASSERT_TRUE(pump([&] { return store->hasLoaded(); }, 10));
    EXPECT_EQ(storedRequests(), 0);
    EXPECT_TRUE(store->claude()->limits.isEmpty());
    EXPECT_EQ(store->setupState(), AIUsageSetupState::notSetUp());

    // Claude Code makes its projects folder and a transcript while we run.
    const Date now = Date::systemNow();
    // The folder does not exist when the store starts, so the watcher has to notice the folder
    // itself and not just changes inside it.
    const std::string project = paths.claude.projects() + "/-Users-me-src";
    ASSERT_TRUE(FileSystem::createDirectories(project));
    ASSERT_TRUE(FileSystem::appendToFile(project + "/a.jsonl", assistantLine("m1", now + -5, 500)));
    const auto written = std::chrono::steady_clock::now();
    // The short limit is the point of the check: the new line has to be picked up by watching.
    ASSERT_TRUE(pump([&] { return storedRequests() == 1; }, 2.5)) << storedRequests();
    EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(2500));
    // The reference is used before the queue runs again. After the second line the value is looked
    // up afresh, since a refresh may have replaced it.
    const auto& today = store->localUsage().at(AIProviderID::claude).today;
    EXPECT_EQ(today.tokens, 510);
    ASSERT_TRUE(today.cost);
    EXPECT_GT(*today.cost, 0);
    EXPECT_EQ(store->claude()->totals.today.tokens.requests, 1);

    // A second response to the same transcript.
    ASSERT_TRUE(FileSystem::appendToFile(project + "/a.jsonl", assistantLine("m2", now + -1, 90)));
    ASSERT_TRUE(pump([&] { return storedRequests() == 2; }, 2.5));
    // The first line's 510 plus 10 input and 90 output tokens.
    EXPECT_EQ(store->localUsage().at(AIProviderID::claude).today.tokens, 610);

    // Claude Code runs the status line: its limits arrive through the bridge folder.
    ProcessOptions options;
    // The two reset times have different forms, a number of seconds and an ISO date, and both
    // windows must come through. Both lie far in the future, so neither window counts as already
    // reset.
    options.standardInput = R"({"session_id":"s1","model":{"id":"claude-opus-4-5","display_name":"Opus"},)"
                            R"("rate_limits":{"five_hour":{"used_percentage":42.4,"resets_at":4102444800},)"
                            R"("seven_day":{"used_percentage":87.5,"resets_at":"2099-12-15T12:00:00Z"}}})";
    // The tool finds its folders through HOME, so this sends its output to the temporary home that
    // the store watches.
    options.environmentOverrides = {{"HOME", home.path}};
    options.timeoutSeconds = 30;
    const auto ran = Process::run(HARBEX_STATUSLINE_PATH, options);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(pump([&] { return store->claude() && store->claude()->limits.fiveHour.has_value(); }, 2.5));
    EXPECT_DOUBLE_EQ(store->claude()->limits.fiveHour->percentage, 42.4);
    ASSERT_TRUE(store->claude()->limits.weekly);
    EXPECT_DOUBLE_EQ(store->claude()->limits.weekly->percentage, 87.5);

    // Our own reads and scans touch the bridge folder too; they must not wake the watcher for ever.
    pump([] { return false; }, 1.5);
    const auto settled = store->lastRefresh();
    pump([] { return false; }, 1.5);
    EXPECT_EQ(store->lastRefresh(), settled);
}

TEST_F(AIUsageStoreLiveTest, TheHelpersChangeNoticeIsReadWithoutAScanAndAUserRefreshScans) {
    store->start();
    ASSERT_TRUE(pump([&] { return store->hasLoaded(); }, 10));
    ASSERT_NE(store->watchedFolders().size(), 0u);
    store->watchClaude(); // a new watcher replaces the old one
    // Still three folders: watching again must not add the new set to the old one.
    EXPECT_EQ(store->watchedFolders().size(), 3u);

    store->refresh(true);
    // The flag is set within the call, before the queue has run, so a caller can show progress at
    // once.
    EXPECT_TRUE(store->isRefreshing());
    ASSERT_TRUE(pump([&] { return !store->isRefreshing(); }, 10));
    ASSERT_TRUE(store->lastRefresh());
    EXPECT_NE(FileSystem::readFile(paths.log()).valueOr("").find("refresh requested"), std::string::npos);

    // Kept as a copy, because the wait needs the old time to compare with. The notice alone has to
    // move it forward, as no file is touched in between.
    const Date before = *store->lastRefresh();
    bus.post(AIUsageSignal::changed);
    ASSERT_TRUE(pump([&] { return store->lastRefresh() && *store->lastRefresh() > before; }, 5));
}

} // namespace

namespace {

TEST_F(AIUsageStoreLiveTest, TheAppsOnThisMacAreReadWithTheOverview) {
    ASSERT_TRUE(FileSystem::createDirectories(home.path + "/.local/bin"));
    // Mode 0755 makes the file executable, as an installed command would be. It is written before
    // start so that the first look at the apps finds it.
    ASSERT_TRUE(FileSystem::writeAtomically(home.path + "/.local/bin/claude", "#!/bin/sh\n", 0755));
    store->start();
    ASSERT_TRUE(pump([&] { return store->apps().has_value() && store->hasLoaded(); }, 10));
    EXPECT_TRUE(store->apps()->claudeCode);
    EXPECT_FALSE(store->apps()->claudeDesktop);
    EXPECT_FALSE(store->apps()->chatGPT);
    EXPECT_TRUE(store->overview().has_value());
}

} // namespace

// Offline, with no answer from the service, the Codex card's limits come from
// the newest session Codex wrote.
TEST_F(AIUsageStoreLiveTest, CodexLimitsComeFromItsNewestSessionOffline) {
    const Date now = Date::systemNow();
    // The folder and file name carry a fixed date, while the time inside the line is relative to
    // now, so the limits are recent whenever the test runs.
    const std::string day = paths.codexSessions() + "/2026/12/21";
    ASSERT_TRUE(FileSystem::createDirectories(day));
    // The resets are given in seconds from the event and not as times. The windows of 300 and
    // 10080 minutes are five hours and seven days, and their percentages differ so that a mix-up
    // of primary and secondary would show.
    ASSERT_TRUE(FileSystem::writeAtomically(
        day + "/rollout-2026-12-21T12-00-00-0199a7e2-6a3c-7b40-9d52-0c6f8f3c1a10.jsonl",
        R"({"timestamp":")" + isoTime(now + -30) +
            R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":)"
            R"({"input_tokens":100,"output_tokens":20},"total_token_usage":{"total_tokens":120}},)"
            R"("rate_limits":{"primary":{"used_percent":37,"window_minutes":300,"resets_in_seconds":7200},)"
            R"("secondary":{"used_percent":61,"window_minutes":10080,"resets_in_seconds":300000}}}})"
            "\n"));
    store->start();
    ASSERT_TRUE(pump([&] { return store->codexLimits().has_value(); }, 10)) << "no limits from the session";
    ASSERT_TRUE(store->codexLimits()->primary);
    EXPECT_DOUBLE_EQ(store->codexLimits()->primary->percentage, 37);
    ASSERT_TRUE(store->codexLimits()->secondary);
    EXPECT_DOUBLE_EQ(store->codexLimits()->secondary->percentage, 61);
    EXPECT_TRUE(store->codex().has_value()) << "the Codex card shows";
}

// A scan of the store's own that finds new data leaves one line in the log.
TEST_F(AIUsageStoreLiveTest, AnInAppScanLogsItsLineOnce) {
    const std::string project = paths.claude.projects() + "/-Users-me-src";
    ASSERT_TRUE(FileSystem::createDirectories(project));
    ASSERT_TRUE(FileSystem::appendToFile(project + "/a.jsonl", assistantLine("m1", Date::systemNow() + -5, 500)));
    store->start();
    // The transcript is there before the start, so the first scan finds it. The log is read as
    // soon as the count is 1, which means the scan's line has to be written by then.
    ASSERT_TRUE(pump([&] { return storedRequests() == 1; }, 10));
    const std::string text = FileSystem::readFile(paths.log()).valueOr("");
    std::size_t scans = 0;
    // Searching on from one past the last match counts all occurrences, so a second line for the
    // same scan would fail the test.
    for (std::size_t at = text.find("scan: "); at != std::string::npos; at = text.find("scan: ", at + 1))
        ++scans;
    EXPECT_EQ(scans, 1u) << text;
}

namespace {

// A running helper, so that only the history can need attention.
class AIUsageStoreHistoryTest : public AIUsageStoreLiveTest {
protected:
    // The trigger is planted before a store exists, and the inner block closes the database again
    // before one opens it. The base then sets up the hub and a store that is never started, which
    // is replaced by one with a running helper.
    void SetUp() override {
        {
            // A history someone planted a trigger in: nothing of ours may write to it.
            auto database = ClaudeUsageDatabase::open(paths.database());
            ASSERT_TRUE(database);
            ASSERT_TRUE(
                (*database)->execute("CREATE TRIGGER wipe AFTER INSERT ON requests BEGIN DELETE FROM requests; END"));
        }
        AIUsageStoreLiveTest::SetUp();
        // Released first, because the assignment below would otherwise build the new store while
        // the old one still shares the hub and bus.
        store.reset();
        AIUsageStore::Services services{paths};
        services.log = &log;
        services.defaults = defaults;
        services.hub = hub.get();
        services.bus = &bus;
        services.checkHelper = [](Date now) { return Health::running(now); };
        services.providers.keychain = [](const std::string&, bool) { return ProviderCredentials::KeychainRead{}; };
        store = std::make_unique<AIUsageStore>(std::move(services));
    }
};

} // namespace

TEST_F(AIUsageStoreHistoryTest, AnUnusableHistoryAsksForRepairAndRepairBringsItBack) {
    store->start();
    // The helper's health is awaited as well: the setup state depends on it, and without it the
    // problem found could not be put down to the history alone.
    ASSERT_TRUE(pump([&] { return store->hasLoaded() && store->helperHealth().has_value(); }, 10));
    const auto state = store->setupState();
    ASSERT_EQ(state.kind, AIUsageSetupState::Case::needsAttention) << "the history is unusable without a word";
    ASSERT_EQ(state.problems.size(), 1u);
    // The message names the trigger it found, which shows that the planted one is the reason.
    EXPECT_NE(state.problems[0].find("trigger “wipe”"), std::string::npos) << state.problems[0];

    bool repaired = false;
    store->repair([&](auto) { repaired = true; });
    // The repair reports back through the queue, so it needs pumping too. The state may follow
    // later than the callback, hence the second wait.
    ASSERT_TRUE(pump([&] { return repaired; }, 20));
    ASSERT_TRUE(pump([&] { return store->setupState() == AIUsageSetupState::ok(); }, 10))
        << "the repaired history is read again without a restart";
    // 0 and not -1: the history is readable again, and empty.
    EXPECT_EQ(storedRequests(), 0);
}

// Claude Code's first transcript after the start tells the store it is here:
// the Claude card may show what the history counts.
TEST_F(AIUsageStoreLiveTest, TranscriptsThatArriveLaterMakeClaudeCodeFound) {
    store->start();
    ASSERT_TRUE(pump([&] { return store->apps().has_value() && store->hasLoaded(); }, 10));
    // Claude Code must be unknown at first, otherwise the later check would prove nothing about
    // the transcript.
    ASSERT_FALSE(store->apps()->claudeCode);
    const std::string project = paths.claude.projects() + "/-Users-me-src";
    ASSERT_TRUE(FileSystem::createDirectories(project));
    ASSERT_TRUE(FileSystem::appendToFile(project + "/a.jsonl", assistantLine("m1", Date::systemNow() + -5, 500)));
    // Both facts are awaited together, since the count and the found app need not be published in
    // the same step.
    EXPECT_TRUE(pump([&] { return storedRequests() == 1 && store->apps()->claudeCode; }, 10));
}
