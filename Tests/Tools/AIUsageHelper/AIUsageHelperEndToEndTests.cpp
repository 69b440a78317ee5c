#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/DarwinNotifications.h"
#include "Platform/Launchd.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageHelperProgram.h"
#include "Usage/Engine/AIUsageHelperSupervisor.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageMaintenance.h"
#include "Usage/Engine/AIUsageSignal.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harbex;

namespace harbex {
void PrintTo(const AIUsageMaintenance::Step& step, std::ostream* out) {
    *out << step.title << (step.ok ? " ok: " : " failed: ") << step.detail.value_or("(none)");
}
} // namespace harbex

namespace {

constexpr double patience = 20; // seconds of real time a child process gets for each step

const char* label = AIUsagePaths::helperLabel;

std::string transcriptLine() {
    return R"({"type":"assistant","sessionId":"s","requestId":"r-1","timestamp":"2026-03-03T09:00:00Z","message":{"id":"m1","model":"claude-opus-4-1","content":[],"usage":{"input_tokens":10,"output_tokens":5}}})"
           "\n";
}

std::string codexSession() {
    return std::string(
               R"({"timestamp":"2026-03-03T09:00:00.000Z","type":"session_meta","payload":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/u","originator":"codex_cli_rs","cli_version":"0.46.0"}})"
               "\n") +
           R"({"timestamp":"2026-03-03T09:00:01.000Z","type":"turn_context","payload":{"cwd":"/u","model":"gpt-5-codex","effort":"medium"}})"
           "\n" +
           R"({"timestamp":"2026-03-03T09:00:03Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":110},"last_token_usage":{"input_tokens":100,"cached_input_tokens":0,"output_tokens":10,"reasoning_output_tokens":0,"total_tokens":110},"model_context_window":272000},"rate_limits":{}}})"
           "\n";
}

// The helper runs for real: a temporary home, a private notification bus that
// the child finds through XDG_RUNTIME_DIR, and the shared simulated launchd,
// which starts the installed program as a child process.
class HelperEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(runtime.c_str(), 0700);
        bus = std::make_unique<SocketDarwinNotifications>(SocketDarwinNotifications::defaultFolder());
        changed = AIUsageSignal::observe(
            AIUsageSignal::changed, [this] { ++changes; }, bus.get());
        maintenance.notifications = bus.get();
        // The child's heartbeats carry the real time, so the judge of them must too.
        maintenance.clock = [] { return Date::systemNow(); };
    }
    void TearDown() override {
        // No helper outlives its test, nor writes into the home after it is gone.
        const auto pid = Launchd::shared().pid(label);
        Launchd::shared().reset();
        if (pid)
            eventually([&] { return ::kill(*pid, 0) != 0 && errno == ESRCH; });
        changed = Subscription();
        bus.reset();
    }

    // Waits for the child in real time, running the main queue (notifications
    // arrive there) before each look at `condition`.
    bool eventually(const std::function<bool()>& condition) {
        return harbex::testing::waitUntil([&] { return clock.runUntil(condition, 0); },
                                          std::chrono::seconds(static_cast<int>(patience)));
    }
    std::int64_t count(std::int64_t (*read)(ClaudeUsageDatabase&)) {
        auto database = ClaudeUsageDatabase::open(paths.database());
        return database ? read(**database) : -1;
    }
    bool logHas(const std::string& text) const {
        for (const auto& line : log.recent(200))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    harbex::testing::TemporaryHome home;
    std::string runtime = home.path + "/run";
    harbex::testing::ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", runtime};
    harbex::testing::ScopedEnvironment helperProgram{AIUsageHelperProgram::environmentVariable,
                                                     HARBEX_TEST_HELPER_PROGRAM};
    ManualClock clock;
    std::unique_ptr<SocketDarwinNotifications> bus;
    Subscription changed;
    int changes = 0;
    AIUsagePaths paths{home.path};
    AIUsageLog log{paths.log(), "app"};
    AIUsageMaintenance maintenance{paths, log};
    AIUsageHelperControl control{paths};
};

TEST_F(HelperEndToEndTest, InstallHeartbeatRefreshWatchAndRemove) {
    const auto shipped = AIUsageHelperProgram::shipped();
    ASSERT_EQ(shipped, std::optional<std::string>(HARBEX_TEST_HELPER_PROGRAM));
    maintenance.helperProgram = shipped;

    const auto steps = maintenance.setUp(false);
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_TRUE(steps[1].ok) << steps[1].detail.value_or("");

    // The heartbeat of the very process launchd runs.
    const auto pid = Launchd::shared().pid(label);
    ASSERT_TRUE(pid);
    ASSERT_TRUE(eventually([&] {
        const auto status = control.readStatus();
        return status && status->pid == *pid && status->lastScanAt;
    }));
    const auto health = control.health(Date::systemNow());
    EXPECT_EQ(health.kind(), AIUsageHelperControl::Health::Kind::running);
    EXPECT_TRUE(health.heartbeat());
    const auto status = control.readStatus();
    EXPECT_EQ(status->watching.front(), AIUsageSignal::refresh);
    EXPECT_TRUE(logHas("[helper] helper started (pid " + std::to_string(*pid) + ")"));

    // Codex sessions are not watched: only the refresh request finds them.
    const std::string sessions = paths.codexSessions() + "/2026/03/03";
    EXPECT_TRUE(FileSystem::createDirectories(sessions));
    ASSERT_TRUE(FileSystem::writeAtomically(sessions + "/rollout-2026-03-03T09-00-00-x.jsonl", codexSession()));
    const int before = changes;
    EXPECT_EQ(maintenance.scanNow(), (AIUsageMaintenance::Step{"Read the sources", true, "Asked the helper"}));
    ASSERT_TRUE(eventually([&] { return changes > before; }));
    EXPECT_EQ(count([](ClaudeUsageDatabase& database) { return database.codexRequestCount().valueOr(-1); }), 1);

    // A new transcript is noticed by the watch, without asking.
    const int beforeTranscript = changes;
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/-u-src"));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.projects() + "/-u-src/a.jsonl", transcriptLine()));
    ASSERT_TRUE(eventually([&] { return changes > beforeTranscript; }));
    EXPECT_EQ(count([](ClaudeUsageDatabase& database) { return database.requestCount().valueOr(-1); }), 1);
    EXPECT_TRUE(logHas("[helper] scan: 1 response from 1 transcript"));

    // Removal ends the process cleanly and leaves the history.
    EXPECT_EQ(maintenance.uninstallHelper(),
              (AIUsageMaintenance::Step{"Remove the helper", true, "Your usage history is kept"}));
    EXPECT_TRUE(eventually([&] { return logHas("[helper] helper stopped"); }));
    EXPECT_TRUE(eventually([&] { return ::kill(*pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(control.health(Date::systemNow()), AIUsageHelperControl::Health::notInstalled());
    EXPECT_TRUE(FileSystem::exists(paths.database()));
    EXPECT_FALSE(FileSystem::exists(control.installedProgram()));
}

// An earlier run of the application started a helper, and its launchd
// stand-in ended with it: the helper runs on, unknown to this run's launchd.
TEST_F(HelperEndToEndTest, ANewRunOfTheAppAdoptsTheRunningHelperInsteadOfStartingAnother) {
    maintenance.helperProgram = AIUsageHelperProgram::shipped();
    ASSERT_TRUE(maintenance.installHelper().ok);
    const auto earlier = Launchd::shared().pid(label);
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(eventually([&] {
        const auto status = control.readStatus();
        return status && status->pid == *earlier;
    }));
    // Forgotten without being ended, as a stand-in that left with its app.
    Launchd::shared().setStartsPrograms(false);
    Launchd::shared().reset();
    Launchd::shared().setStartsPrograms(true);
    ASSERT_EQ(::kill(*earlier, 0), 0);

    AIUsageHelperSupervisor supervisor(control);
    supervisor.wait = [](double) {};
    const auto health = supervisor.check(Date::systemNow());
    EXPECT_EQ(health.kind(), AIUsageHelperControl::Health::Kind::running) << health.summary();
    EXPECT_TRUE(health.heartbeat());
    EXPECT_FALSE(Launchd::shared().isLoaded(label)) << "a second helper was started";
    EXPECT_EQ(::kill(*earlier, 0), 0);
    EXPECT_EQ(maintenance.scanNow(), (AIUsageMaintenance::Step{"Read the sources", true, "Asked the helper"}));

    // A new install replaces the adopted helper with launchd's own.
    ASSERT_TRUE(maintenance.installHelper().ok);
    const auto replacement = Launchd::shared().pid(label);
    ASSERT_TRUE(replacement);
    EXPECT_NE(*replacement, *earlier);
    EXPECT_TRUE(eventually([&] { return ::kill(*earlier, 0) != 0 && errno == ESRCH; }));
    EXPECT_TRUE(eventually([&] {
        const auto status = control.readStatus();
        return status && status->pid == *replacement;
    })) << "the replacement did not take over";

    // And one forgotten again is ended by the removal.
    Launchd::shared().setStartsPrograms(false);
    Launchd::shared().reset();
    Launchd::shared().setStartsPrograms(true);
    EXPECT_TRUE(maintenance.uninstallHelper().ok);
    EXPECT_TRUE(eventually([&] { return ::kill(*replacement, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(control.health(Date::systemNow()), AIUsageHelperControl::Health::notInstalled());
}

// launchd ends the helper with SIGTERM. A scan under way must not hold that
// up until it has read everything: it ends within the chunk it is reading,
// with what it committed kept.
TEST(HelperProgram, SigtermEndsAScanWithinAChunk) {
    harbex::testing::TemporaryFolder home("harbex-helper");
    harbex::testing::ScopedEnvironment helperHome("HARBEX_HOME", home.path);
    harbex::testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.folder("run"));
    const AIUsagePaths paths(home.path);

    // Four chunks' worth of one transcript.
    constexpr std::size_t chunk = ClaudeTranscriptIngestor::defaultChunkSize;
    std::string bytes;
    bytes.reserve(4 * chunk);
    for (int i = 0; bytes.size() < 3 * chunk + chunk / 2; ++i)
        bytes += R"({"type":"assistant","sessionId":"s","requestId":"r-)" + std::to_string(i) +
                 R"(","timestamp":"2026-03-03T09:00:00Z","message":{"id":"m)" + std::to_string(i) +
                 R"(","model":"claude-opus-4-1","content":[],"usage":{"input_tokens":10,"output_tokens":5}}})"
                 "\n";
    const std::string transcript = home.folder(".claude/projects/-u-src") + "/a.jsonl";
    ASSERT_TRUE(FileSystem::writeAtomically(transcript, bytes));
    auto database = ClaudeUsageDatabase::open(paths.database());
    ASSERT_TRUE(database);
    auto offset = [&]() -> std::uint64_t {
        const auto state = (*database)->fileState(FileSystem::standardizedPath(transcript));
        return state && *state ? (*state)->offset : 0;
    };

    auto helper = Process::spawnDetached(HARBEX_TEST_HELPER_PROGRAM, {"ai", "helper"});
    ASSERT_TRUE(helper) << helper.error().message;
    // The first chunk is in: the scan is under way.
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return offset() > 0; }, std::chrono::seconds(int(patience))));
    ASSERT_EQ(::kill(helper->pid(), SIGTERM), 0);
    const auto ended = helper->waitFor(patience);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exitStatus, 0);
    EXPECT_EQ(ended->signal, 0);
    EXPECT_LE(offset(), 2 * chunk) << "at most the chunk it was reading when told";
    EXPECT_LT(offset(), bytes.size());
    bool stopped = false;
    for (const auto& line : AIUsageLog(paths.log(), "app").recent(20))
        stopped = stopped || line.find("[helper] helper stopped") != std::string::npos;
    EXPECT_TRUE(stopped);
}

// One helper per user: a second start for the same folder leaves at once and
// the first keeps the history and the status file.
TEST(HelperProgram, ASecondHelperLeavesTheFirstRunning) {
    harbex::testing::TemporaryFolder home("harbex-helper");
    harbex::testing::ScopedEnvironment helperHome("HARBEX_HOME", home.path);
    harbex::testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.folder("run"));
    const AIUsagePaths paths(home.path);
    const AIUsageHelperControl control(paths);

    auto first = Process::spawnDetached(HARBEX_TEST_HELPER_PROGRAM, {"ai", "helper"});
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(harbex::testing::waitUntil(
        [&] {
            const auto status = control.readStatus();
            return status && status->pid == first->pid();
        },
        std::chrono::seconds(int(patience))));

    auto second = Process::spawnDetached(HARBEX_TEST_HELPER_PROGRAM, {"ai", "helper"});
    ASSERT_TRUE(second) << second.error().message;
    const auto ended = second->waitFor(patience);
    if (!ended)
        second->kill();
    ASSERT_TRUE(ended) << "two helpers ran at once";
    EXPECT_EQ(ended->exitStatus, 0);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(control.readStatus()->pid, first->pid());
    bool said = false;
    for (const auto& line : AIUsageLog(paths.log(), "app").recent(20))
        said = said || line.find("[helper] helper not started: another helper is running (pid " +
                                 std::to_string(first->pid()) + ")") != std::string::npos;
    EXPECT_TRUE(said);

    first->terminate();
    ASSERT_TRUE(first->waitFor(patience));
}

TEST(HelperProgram, RefusesOtherArguments) {
    auto run = [](std::vector<std::string> arguments) {
        ProcessOptions options;
        options.arguments = std::move(arguments);
        options.timeoutSeconds = patience;
        return Process::run(HARBEX_TEST_HELPER_PROGRAM, options);
    };
    for (const auto& arguments : {std::vector<std::string>{}, {"ai"}, {"ai", "helper", "x"}, {"helper", "ai"}}) {
        const auto result = run(arguments);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitStatus, 64);
        EXPECT_NE(result->standardError.find("usage: harbex ai <command>\n"), std::string::npos)
            << result->standardError;
    }
}

} // namespace
