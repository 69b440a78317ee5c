#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Foundation/MainQueue.h"
#include "ProvidersFixtures.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/Providers/AIProviderHub.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace harbex;

namespace {

ProviderSnapshot snapshot(AIProviderID provider, Date fetchedAt, double percent) {
    ProviderSnapshot value;
    value.provider = provider;
    value.plan = "max";
    value.windows = {ProviderWindow(ProviderWindow::Kind::session(), percent, fetchedAt + 3600, 18000)};
    value.fetchedAt = fetchedAt;
    value.account = "cbf29ce484222325";
    return value;
}

class AIProviderHubTest : public ::testing::Test {
protected:
    std::unique_ptr<AIProviderHub> makeHub(std::string hubHome = {}) {
        AIProviderHub::Services services;
        services.home = hubHome.empty() ? home.path : hubHome;
        services.open = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        services.ask = [this](AIProviderID provider) { asked.push_back({clock.now(), provider}); };
        services.temporaryFolder = home.path + "/tmp";
        EXPECT_TRUE(FileSystem::createDirectories(services.temporaryFolder));
        return std::make_unique<AIProviderHub>(std::move(services));
    }

    std::string cachePath() const { return AIUsagePaths(home.path).folder() + "/provider-cache.json"; }

    ProvidersHome home;
    harbex::testing::ScopedEnvironment systemRoot{"HARBEX_SYSTEM_ROOT", home.path + "/root"};
    ManualClock clock;
    std::vector<std::string> opened;
    std::vector<std::pair<Date, AIProviderID>> asked;
};

} // namespace

TEST(AIProviderHub, Describe) {
    const std::pair<AIProviderState, const char*> cases[] = {
        {AIProviderState::accessDenied("user refused"), "access denied (user refused)"},
        {AIProviderState::failed("HTTP 500"), "couldn't be asked (HTTP 500)"},
        {AIProviderState::unavailable("Antigravity isn't running"), "Antigravity isn't running"},
        {AIProviderState::idle(), "not checked yet"},
        {AIProviderState::needsPermission(), "needs your permission to read the login"},
        {AIProviderState::notSignedIn(), "no login found on this computer"},
        {AIProviderState::loginExpired(), "login expired (the tool that owns it renews it as it starts)"},
        {AIProviderState::live(), "live"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(AIProviderHub::describe(state), text);
}

TEST_F(AIProviderHubTest, ApplyReplacesWholeSnapshotsAndRewritesTheCacheOnlyOnChange) {
    auto hub = makeHub();
    EXPECT_TRUE(hub->snapshots.get().empty());
    EXPECT_TRUE(hub->states.get().empty());

    auto first = snapshot(AIProviderID::claude, clock.now(), 40);
    first.credits = ProviderCredits{1234, 5000, 2, "USD", true, std::nullopt};
    hub->apply({first, AIProviderState::live(), "~/.claude/.credentials.json"}, AIProviderID::claude, clock.now());
    EXPECT_EQ(hub->snapshots.get().at(AIProviderID::claude), first);
    EXPECT_EQ(hub->states.get().at(AIProviderID::claude), AIProviderState::live());
    EXPECT_EQ(hub->sources.get().at(AIProviderID::claude), "~/.claude/.credentials.json");
    EXPECT_EQ(hub->lastAsked(AIProviderID::claude), clock.now());
    ASSERT_TRUE(FileSystem::exists(cachePath()));

    // An equal answer leaves the file alone.
    ASSERT_TRUE(FileSystem::removeItem(cachePath()));
    hub->apply({first, AIProviderState::live(), std::nullopt}, AIProviderID::claude, clock.now());
    EXPECT_FALSE(FileSystem::exists(cachePath()));

    // A new answer replaces the old whole: its missing credits stay missing.
    const auto second = snapshot(AIProviderID::claude, clock.now() + 60, 45);
    hub->apply({second, AIProviderState::live(), std::nullopt}, AIProviderID::claude, clock.now() + 60);
    EXPECT_EQ(hub->snapshots.get().at(AIProviderID::claude), second);
    EXPECT_FALSE(hub->snapshots.get().at(AIProviderID::claude).credits);
    EXPECT_TRUE(FileSystem::exists(cachePath()));
}

TEST_F(AIProviderHubTest, OnlyNotSignedInDropsTheCachedSnapshot) {
    auto hub = makeHub();
    hub->apply({snapshot(AIProviderID::codex, clock.now(), 10), AIProviderState::live(), std::nullopt},
               AIProviderID::codex, clock.now());

    for (const auto& state : {AIProviderState::failed("rate limited"), AIProviderState::loginExpired(),
                              AIProviderState::needsPermission(), AIProviderState::accessDenied("no")}) {
        hub->apply({std::nullopt, state, std::nullopt}, AIProviderID::codex, clock.now());
        EXPECT_EQ(hub->states.get().at(AIProviderID::codex), state);
        EXPECT_EQ(hub->snapshots.get().count(AIProviderID::codex), 1u) << AIProviderHub::describe(state);
    }

    hub->apply({std::nullopt, AIProviderState::notSignedIn(), std::nullopt}, AIProviderID::codex, clock.now());
    EXPECT_EQ(hub->snapshots.get().count(AIProviderID::codex), 0u);
    EXPECT_EQ(makeHub()->snapshots.get().count(AIProviderID::codex), 0u);
}

TEST_F(AIProviderHubTest, CacheRoundTripsWithDatesSince2001InProviderOrder) {
    {
        auto hub = makeHub();
        hub->apply({snapshot(AIProviderID::antigravity, clock.now(), 5), AIProviderState::live(), std::nullopt},
                   AIProviderID::antigravity, clock.now());
        hub->apply({snapshot(AIProviderID::claude, clock.now(), 50), AIProviderState::live(), std::nullopt},
                   AIProviderID::claude, clock.now());
    }
    const auto text = FileSystem::readFile(cachePath());
    ASSERT_TRUE(text);
    const auto json = parseJson(*text);
    ASSERT_TRUE(json);
    ASSERT_EQ(json->size(), 2u);
    EXPECT_EQ((*json)[0]["provider"], "claude");
    EXPECT_EQ((*json)[1]["provider"], "antigravity");
    EXPECT_DOUBLE_EQ((*json)[0]["fetchedAt"].get<double>(), clock.now().secondsSinceReferenceDate());
    struct stat info {};
    ASSERT_EQ(::stat(cachePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto reopened = makeHub();
    EXPECT_EQ(reopened->snapshots.get().at(AIProviderID::claude), snapshot(AIProviderID::claude, clock.now(), 50));
    EXPECT_EQ(reopened->snapshots.get().at(AIProviderID::antigravity),
              snapshot(AIProviderID::antigravity, clock.now(), 5));
    // The cache holds answers, not outcomes.
    EXPECT_TRUE(reopened->states.get().empty());
}

TEST_F(AIProviderHubTest, OneBadRecordOrAnUnwritableFolderLeavesNoCacheInUse) {
    auto good = snapshot(AIProviderID::claude, clock.now(), 50).json();
    Json bad = good;
    bad["provider"] = "Claude";
    home.write("Library/Application Support/Harbex/AI Usage/provider-cache.json",
               compactText(Json::array({good, bad})));
    EXPECT_TRUE(makeHub()->snapshots.get().empty());

    home.write("Library/Application Support/Harbex/AI Usage/provider-cache.json", "not json");
    EXPECT_TRUE(makeHub()->snapshots.get().empty());

    // A file where the folder should be: writing fails quietly, the snapshot is still kept.
    const std::string otherHome = home.path + "/other";
    home.write("other/Library/Application Support/Harbex/AI Usage", "a file, not a folder");
    auto hub = makeHub(otherHome);
    const auto value = snapshot(AIProviderID::claude, clock.now(), 1);
    hub->apply({value, AIProviderState::live(), std::nullopt}, AIProviderID::claude, clock.now());
    EXPECT_EQ(hub->snapshots.get().at(AIProviderID::claude), value);
}

TEST_F(AIProviderHubTest, LoginToolsOnlyWhenTheirProgramsAreInstalled) {
    auto hub = makeHub();
    for (AIProviderID provider : allAIProviders)
        EXPECT_FALSE(hub->loginTool(provider));

    const auto executable = std::filesystem::perms::owner_all;
    home.write(".local/bin/claude", "#!/bin/sh\n", executable);
    home.write(".npm-global/bin/codex", "#!/bin/sh\n", executable);
    EXPECT_EQ(hub->loginTool(AIProviderID::claude),
              (AIProviderHub::LoginTool{"Claude Code", home.path + "/.local/bin/claude", "type /exit"}));
    EXPECT_EQ(hub->loginTool(AIProviderID::codex),
              (AIProviderHub::LoginTool{"Codex", home.path + "/.npm-global/bin/codex", "press Control-C twice"}));
    EXPECT_FALSE(hub->loginTool(AIProviderID::antigravity));
}

TEST_F(AIProviderHubTest, RenewWritesAnExecutableScriptOpensItAndAsksAgainLater) {
    // A home whose name needs quoting in a shell.
    const std::string oddHome = home.path + "/it's a home";
    home.write("it's a home/.local/bin/claude", "#!/bin/sh\necho \"tool ran in $(pwd)\"\n",
               std::filesystem::perms::owner_all);
    auto hub = makeHub(oddHome);

    const auto script = hub->renew(AIProviderID::claude);
    ASSERT_TRUE(script) << script.error().message;
    EXPECT_EQ(FileSystem::lastPathComponent(*script), "Renew Claude Login.command");
    EXPECT_EQ(opened, std::vector<std::string>{*script});
    struct stat info {};
    ASSERT_EQ(::stat(script->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(FileSystem::deletingLastPathComponent(*script).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The script runs as a terminal would run it: the tool starts in the home folder.
    FILE* run = ::popen(("'" + *script + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(run);
    std::string output;
    char buffer[256];
    while (const size_t count = std::fread(buffer, 1, sizeof buffer, run))
        output.append(buffer, count);
    EXPECT_EQ(::pclose(run), 0);
    EXPECT_NE(output.find("Starting Claude Code renews its login on this computer."), std::string::npos) << output;
    EXPECT_NE(output.find("Harbex picks the new login up by itself"), std::string::npos) << output;
    EXPECT_NE(output.find("type /exit"), std::string::npos) << output;
    EXPECT_NE(output.find("tool ran in " + oddHome), std::string::npos) << output;

    const Date started = clock.now();
    clock.advance(200);
    ASSERT_EQ(asked.size(), 4u);
    const double delays[] = {20, 45, 90, 180};
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(asked[index].first, started + delays[index]);
        EXPECT_EQ(asked[index].second, AIProviderID::claude);
    }
}

TEST_F(AIProviderHubTest, RenewOpensNothingWhenTheScriptCantBeWritten) {
    home.write(".local/bin/claude", "#!/bin/sh\n", std::filesystem::perms::owner_all);
    // The temporary folder is a file: no private folder, no script, nothing opened.
    home.write("not-a-folder", "x");
    AIProviderHub::Services services;
    services.home = home.path;
    services.open = [this](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    services.temporaryFolder = home.path + "/not-a-folder";
    AIProviderHub hub(services);
    EXPECT_FALSE(hub.renew(AIProviderID::claude));
    EXPECT_TRUE(opened.empty());
    clock.advance(200);
    EXPECT_TRUE(asked.empty());
}

TEST_F(AIProviderHubTest, RenewWithoutTheToolDoesNothingAndAGoneHubIsNotAsked) {
    auto hub = makeHub();
    EXPECT_FALSE(hub->renew(AIProviderID::codex));
    EXPECT_FALSE(hub->renew(AIProviderID::antigravity));
    EXPECT_TRUE(opened.empty());

    home.write(".local/bin/codex", "#!/bin/sh\n", std::filesystem::perms::owner_all);
    ASSERT_TRUE(hub->renew(AIProviderID::codex));
    clock.advance(30);
    EXPECT_EQ(asked.size(), 1u);
    hub.reset();
    clock.advance(200);
    EXPECT_EQ(asked.size(), 1u);
}
