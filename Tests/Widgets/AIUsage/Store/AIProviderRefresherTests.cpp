#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/DarwinNotifications.h"
#include "Usage/Engine/AIUsageHelperFixture.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Providers/ProvidersFixtures.h"
#include "Widgets/AIUsage/Store/AIProviderRefresher.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using Health = AIUsageHelperControl::Health;

namespace {

constexpr const char* secret = "sk-ant-oat01-never-shown";

const char* claudeAnswer = R"({
  "five_hour": {"utilization": 42.5, "resets_at": "2026-12-21T05:00:00.000Z"},
  "seven_day": {"utilization": 61, "resets_at": "2026-12-25T00:00:00Z"},
  "seven_day_opus": {"utilization": 20, "resets_at": "2026-12-25T00:00:00Z"}
})";

const char* codexAnswer = R"({
  "plan_type": "plus",
  "rate_limit": {
    "primary_window": {"used_percent": 12, "limit_window_seconds": 18000, "reset_after_seconds": 3600},
    "secondary_window": {"used_percent": 40, "limit_window_seconds": 2592000, "reset_at": 1798416000}
  }
})";

// A home whose Claude Code and Codex logins lie in their files, a loopback
// server standing in for both usage services, and a store over them.
class ProviderScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.write(".claude/.credentials.json", std::string(R"({"claudeAiOauth":{"accessToken":")") + secret +
                                                    R"(","expiresAt":4102444800000,"subscriptionType":"max"}})");
        // {"exp":4102444800}
        home.write(".codex/auth.json", std::string(R"({"tokens":{"access_token":"eyJhbGciOiJub25lIn0.)") +
                                           "eyJleHAiOjQxMDI0NDQ4MDB9" + R"(.sig","account_id":"acct-1"}})");
        server.answer(ProviderClients::claudeUsagePath, 200, claudeAnswer);
        server.answer(ProviderClients::codexUsagePath, 200, codexAnswer);
        server.start();

        AIProviderHub::Services hubServices;
        hubServices.home = home.path;
        hub = std::make_unique<AIProviderHub>(hubServices);
        AIUsageStore::Services services{paths};
        services.log = &log;
        services.defaults = defaults;
        services.hub = hub.get();
        services.checkHelper = [](Date) { return Health::running(std::nullopt); };
        services.providers.clients.claudeBaseURL = server.url();
        services.providers.clients.codexBaseURL = server.url();
        services.providers.clients.client = &client;
        services.providers.keychain = [](const std::string&, bool) { return ProviderCredentials::KeychainRead{}; };
        store = std::make_unique<AIUsageStore>(std::move(services));
    }

    bool settled() {
        return clock.runUntil([&] {
            return !store->providers().isInFlight(AIProviderID::claude) &&
                   !store->providers().isInFlight(AIProviderID::codex) && hub->states().count(AIProviderID::codex);
        });
    }

    ManualClock clock;
    ProvidersHome home;
    LocalServer server;
    HttpClient client{2};
    AIUsagePaths paths{home.path};
    AIUsageLog log{paths.log(), "app"};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("providers");
    std::unique_ptr<AIProviderHub> hub;
    std::unique_ptr<AIUsageStore> store;
};

TEST_F(ProviderScheduleTest, LoginsReachTheServicesAndTheAnswersReachTheStore) {
    store->providers().refreshAll(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(hub->states().at(AIProviderID::claude), AIProviderState::live());
    EXPECT_EQ(hub->states().at(AIProviderID::codex), AIProviderState::live());
    EXPECT_EQ(hub->states().at(AIProviderID::antigravity).kind, AIProviderState::Case::unavailable);
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests())
        if (request.path == ProviderClients::claudeUsagePath) {
            EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + secret);
        }

    // What the cards read.
    ASSERT_TRUE(store->codexLimits());
    EXPECT_DOUBLE_EQ(store->codexLimits()->primary->percentage, 12);
    EXPECT_EQ(CodexLimitReading::longLimitName(store->codexLimits()->secondary->length), "Monthly Limit");
    ASSERT_TRUE(store->codex());
    EXPECT_EQ(store->codex()->plan, "plus");
    EXPECT_EQ(store->plan(AIProviderID::codex), "Plus");
    EXPECT_EQ(store->plan(AIProviderID::claude), "Max");
    ASSERT_EQ(store->modelWindows().count(AIProviderID::claude), 1u);
    EXPECT_EQ(store->modelWindows().at(AIProviderID::claude).front().reading.percentage, 20);

    // The schedule: no second ask before the interval, a forced one at once.
    store->providers().refreshAll(false);
    EXPECT_EQ(server.requests().size(), 2u);
    clock.advance(AIProviderRefresher::interval);
    store->providers().refreshAll(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requests().size(), 4u);
    store->providers().refresh(AIProviderID::claude, true, false);
    ASSERT_TRUE(clock.runUntil([&] { return !store->providers().isInFlight(AIProviderID::claude); }));
    EXPECT_EQ(server.requests().size(), 5u);

    // The token is in no file we wrote and no state.
    const std::string cache = FileSystem::readFile(hub->cacheFile()).valueOr("");
    EXPECT_FALSE(cache.empty());
    EXPECT_EQ(cache.find(secret), std::string::npos);
    EXPECT_EQ(FileSystem::readFile(paths.log()).valueOr("").find(secret), std::string::npos);
}

TEST_F(ProviderScheduleTest, APlainHTTPServiceNeverSeesTheTokenAndARateLimitHoldsOffTheNextAsk) {
    store.reset();
    AIProviderRefresher::Configuration configuration;
    configuration.clients.claudeBaseURL = "http://192.0.2.1:9"; // not this machine: refused before connecting
    configuration.clients.codexBaseURL = server.url();
    configuration.clients.client = &client;
    configuration.keychain = [](const std::string&, bool) { return ProviderCredentials::KeychainRead{}; };
    server.answer("/limited", 429, "{}"); // unused; the codex path answers below
    LocalServer limited;
    limited.answer(ProviderClients::codexUsagePath, 429, "{}", {{"Retry-After", "1200"}});
    limited.start();
    configuration.clients.codexBaseURL = limited.url();
    AIProviderRefresher refresher(*hub, defaults, configuration);

    refresher.refresh(AIProviderID::claude, true, false);
    refresher.refresh(AIProviderID::codex, true, false);
    ASSERT_TRUE(clock.runUntil(
        [&] { return !refresher.isInFlight(AIProviderID::claude) && !refresher.isInFlight(AIProviderID::codex); }));
    const AIProviderState claude = hub->states().at(AIProviderID::claude);
    EXPECT_EQ(claude.kind, AIProviderState::Case::failed);
    EXPECT_EQ(claude.text.find(secret), std::string::npos);
    EXPECT_TRUE(server.requests().empty());

    EXPECT_EQ(hub->states().at(AIProviderID::codex).kind, AIProviderState::Case::failed);
    EXPECT_EQ(refresher.nextAsk(AIProviderID::codex), clock.now() + 1200);
    refresher.refresh(AIProviderID::codex, false, false);
    EXPECT_FALSE(refresher.isInFlight(AIProviderID::codex));
    EXPECT_EQ(limited.requests().size(), 1u);
}

TEST_F(ProviderScheduleTest, AKeychainLoginWaitsForConsentAndThePromptOnlyWhenAsked) {
    store.reset();
    std::filesystem::remove(home.path + "/.claude/.credentials.json");
    std::vector<bool> prompts;
    AIProviderRefresher::Configuration configuration;
    configuration.clients.claudeBaseURL = server.url();
    configuration.clients.client = &client;
    configuration.keychain = [&](const std::string& service, bool prompt) {
        prompts.push_back(prompt);
        ProviderCredentials::KeychainRead read;
        if (service != ProviderCredentials::claudeKeychainService)
            return read;
        read.kind = ProviderCredentials::KeychainRead::Case::needsPermission;
        return read;
    };
    AIProviderRefresher refresher(*hub, defaults, configuration);
    refresher.refresh(AIProviderID::claude, true, true);
    EXPECT_EQ(hub->states().at(AIProviderID::claude), AIProviderState::notSignedIn());
    EXPECT_TRUE(prompts.empty()); // no consent: the Keychain is not even read

    defaults->set(AIProviderRefresher::keychainAccessKey(AIProviderID::claude), PlistValue(true));
    refresher.refresh(AIProviderID::claude, true, false);
    refresher.refresh(AIProviderID::claude, true, true);
    EXPECT_EQ(prompts, (std::vector<bool>{false, true}));
    EXPECT_EQ(hub->states().at(AIProviderID::claude), AIProviderState::needsPermission());
}

// The store's helper check over a real launchctl stand-in: a helper found
// stopped is started again and the log says so.
class HelperRestartTest : public ::testing::Test, protected HelperFixture {
protected:
    ManualClock clock;
};

TEST_F(HelperRestartTest, AStoppedHelperIsRestartedAndTheRestartIsLogged) {
    ASSERT_TRUE(control.install(program));
    launchctl.launchd.launchctl({"bootout", control.service()});
    AIProviderHub hub(AIProviderHub::Services{home.path, {}, {}, {}});
    AIUsageLog log(paths.log(), "app");
    AIUsageStore::Services services{paths};
    services.log = &log;
    services.defaults = UserDefaults::inMemory("helper");
    services.hub = &hub;
    AIUsageStore store(std::move(services));
    ASSERT_TRUE(store.helperSupervisor());
    std::vector<double> waits;
    store.helperSupervisor()->wait = [&](double seconds) { waits.push_back(seconds); };

    store.checkHelper();
    ASSERT_TRUE(clock.runUntil([&] { return store.helperHealth().has_value(); }));
    EXPECT_EQ(*store.helperHealth(), Health::running(std::nullopt));
    EXPECT_EQ(waits, std::vector<double>{2});
    EXPECT_EQ(store.setupState(), AIUsageSetupState::ok());
    const std::string text = FileSystem::readFile(paths.log()).valueOr("");
    EXPECT_NE(text.find("helper not running (not loaded); starting it again"), std::string::npos) << text;
}

} // namespace

namespace {

TEST_F(HelperRestartTest, ARepairRunsOffTheMainThreadWhileWorkingAndChecksTheHelperAfter) {
    AIProviderHub hub(AIProviderHub::Services{home.path, {}, {}, {}});
    AIUsageLog log(paths.log(), "app");
    InProcessDarwinNotifications bus;
    AIUsageStore::Services services{paths};
    services.log = &log;
    services.defaults = UserDefaults::inMemory("repair");
    services.hub = &hub;
    services.bus = &bus;
    services.maintenance = [&] {
        AIUsageMaintenance maintenance(paths, log);
        maintenance.helperProgram = program;
        maintenance.notifications = &bus;
        maintenance.pause = [](double) {};
        return maintenance;
    };
    AIUsageStore store(std::move(services));
    store.helperSupervisor()->wait = [](double) {};

    std::optional<AIUsageStore::Steps> steps;
    store.repair([&](AIUsageStore::Steps done) { steps = std::move(done); });
    EXPECT_TRUE(store.isWorking());
    ASSERT_TRUE(clock.runUntil([&] { return steps.has_value() && store.helperHealth().has_value(); }));
    EXPECT_FALSE(store.isWorking());
    ASSERT_FALSE(steps->empty());
    EXPECT_TRUE(control.isInstalled());
    EXPECT_EQ(*store.helperHealth(), Health::running(std::nullopt));
}

} // namespace
