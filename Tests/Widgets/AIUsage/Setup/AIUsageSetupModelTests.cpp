#include "SetupFixture.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Widgets/AIUsage/Setup/AIUsageAttention.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const std::string userSettings =
    "{\n  \"model\": \"opus\",\n  \"statusLine\": {\"type\": \"command\", \"command\": \"~/my-line.sh\"}\n}\n";

class SetupModelTest : public ::testing::Test, protected SetupHome {
protected:
    void SetUp() override {
        // Claude Code is here, with settings of the user's own.
        EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects()));
        ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.settings(), userSettings));
    }

    // Runs an action of the model and waits for its results.
    AIUsageSetupRules::Results run(const std::function<void()>& action) {
        model.results = AIUsageSetupRules::Results{};
        action();
        EXPECT_TRUE(store->isWorking());
        EXPECT_TRUE(pump([&] { return !model.results().title.empty(); }));
        EXPECT_FALSE(store->isWorking());
        return model.results();
    }

    std::vector<std::string> titles(const AIUsageSetupRules::Results& results) const {
        std::vector<std::string> list;
        for (const auto& line : results.lines)
            list.push_back(line.title);
        return list;
    }

    AIUsageSetupModel model{*store};
};

} // namespace

TEST_F(SetupModelTest, SetUpChatGPTLeavesClaudeCodesSettingsAloneAndShowsFailedSteps) {
    shipsHelper = false; // this copy has no helper: its step fails, and must show
    const auto results = run([&] { model.setUpChatGPT(); });
    EXPECT_EQ(results.title, "Set Up ChatGPT");
    EXPECT_EQ(titles(results), (std::vector<std::string>{"AI Usage folder", "Install the helper", "Read the sources"}));
    EXPECT_EQ(results.lines[1].tint, AIUsageSetupRules::Tint::red);
    EXPECT_EQ(read(paths.claude.settings()), userSettings);
    EXPECT_FALSE(ClaudeIntegration(paths.claude).isInstalled());
}

TEST_F(SetupModelTest, SetUpClaudeInstallsTheStatusLineAndShowsItsStep) {
    const auto results = run([&] { model.setUpClaude(); });
    EXPECT_EQ(results.title, "Set Up Claude");
    EXPECT_EQ(titles(results), (std::vector<std::string>{"AI Usage folder", "Install the helper",
                                                         "Set up Claude Code's status line", "Read the sources"}));
    EXPECT_TRUE(ClaudeIntegration(paths.claude).isInstalled());
    EXPECT_NE(read(paths.claude.settings()), userSettings);
}

TEST_F(SetupModelTest, AFullSetUpThenTheSelfTestPasses) {
    const auto setUp = run([&] { model.installHelper(); });
    EXPECT_EQ(setUp.title, "Install Helper");
    for (const auto& line : setUp.lines)
        EXPECT_EQ(line.tint, AIUsageSetupRules::Tint::green) << line.title << ": " << line.detail.value_or("");
    // The simulated launchd runs no program: the helper's first heartbeat is written for it.
    const auto pid = launchctl.launchd.pid("QZ.Harbex.ai-usage-helper");
    ASSERT_TRUE(pid);
    const Date now = MainQueue::shared().now();
    AIUsageHelperControl(paths).writeStatus(
        {static_cast<std::int32_t>(*pid), now + -100, now + -30, std::nullopt, std::nullopt, {}});

    const auto tested = run([&] { model.test(); });
    EXPECT_EQ(tested.title, "Test: PASS");
    for (const auto& line : tested.lines)
        EXPECT_NE(line.tint, AIUsageSetupRules::Tint::red) << line.title << ": " << line.detail.value_or("");

    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth() && store->helperHealth()->isHealthy(); }));
    EXPECT_EQ(AIUsageSetupRules::helper(store->helperHealth(), now).text.substr(0, 7), "Running");
}

TEST_F(SetupModelTest, CopyDiagnosticsPutsRedactedTextOnTheClipboardAndReplacesTheResults) {
    model.results = AIUsageSetupRules::steps("Repair", {{"AI Usage folder", true, std::nullopt}});
    // A line written before redaction existed, straight into the file, and one written now.
    EXPECT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(log.url())));
    ASSERT_TRUE(FileSystem::appendToFile(
        log.url(), "2026-12-01 10:00:00 [app] answer {\"access_token\":\"sk-ant-oat01-SecretSecretSecret99\"}\n"));
    log.write("claude ask failed with Authorization: Bearer abcdefghijklmnop123");
    std::optional<std::string> copied;
    model.copyDiagnostics([&](const std::string& text) { copied = text; });
    ASSERT_TRUE(pump([&] { return copied.has_value(); }));
    EXPECT_EQ(copied->find("sk-ant-oat01-SecretSecretSecret99"), std::string::npos) << *copied;
    EXPECT_EQ(copied->find("abcdefghijklmnop123"), std::string::npos) << *copied;
    EXPECT_EQ(copied->rfind("Harbex", 0), 0u) << *copied;
    EXPECT_NE(copied->find("\nRecent log:\n  "), std::string::npos) << *copied;
    EXPECT_EQ(model.results(), AIUsageSetupRules::diagnosticsCopied());

    // Hiding the card and copying again brings it back with the one line.
    model.hideResults();
    EXPECT_TRUE(model.results().lines.empty());
    EXPECT_EQ(model.results().title, "Diagnostics");
    copied.reset();
    model.copyDiagnostics([&](const std::string& text) { copied = text; });
    ASSERT_TRUE(pump([&] { return copied.has_value(); }));
    EXPECT_EQ(model.results().lines.size(), 1u);
}

TEST_F(SetupModelTest, EnableStoresConsentAndRenewFailsInTheResultsWithoutATool) {
    EXPECT_FALSE(model.consent(AIProviderID::claude));
    model.perform(AIProviderID::claude, AIUsageSetupRules::AccountButton::Action::enable);
    EXPECT_TRUE(defaults->boolValue("aiUsageKeychainAccess.claude"));
    EXPECT_FALSE(model.consent(AIProviderID::codex));

    model.perform(AIProviderID::codex, AIUsageSetupRules::AccountButton::Action::renew);
    EXPECT_EQ(model.results().title, "Renew Codex Login");
    ASSERT_EQ(model.results().lines.size(), 1u);
    EXPECT_EQ(model.results().lines[0].tint, AIUsageSetupRules::Tint::red);
}

TEST_F(SetupModelTest, TheAttentionRowsRepairShowsWorkingOnlyForItsOwnRepair) {
    AIUsageAttention attention(*store);
    EXPECT_FALSE(attention.shown()); // no health known yet
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth().has_value(); }));
    ASSERT_TRUE(attention.shown());
    EXPECT_EQ(attention.shown()->action, "Set Up…");

    // A repair started elsewhere leaves the row's button alone.
    bool repaired = false;
    store->repair([&](auto) { repaired = true; });
    EXPECT_FALSE(attention.working());
    ASSERT_TRUE(pump([&] { return repaired; }));

    attention.repair();
    EXPECT_TRUE(attention.working());
    ASSERT_TRUE(pump([&] { return !attention.working(); }));
}

TEST_F(SetupModelTest, AnInstalledBridgeThatDiffersFromOursIsRewritten) {
    std::optional<bool> updated;
    // Not installed: nothing to update.
    store->updateInstalledBridge([&](bool done) { updated = done; });
    ASSERT_TRUE(pump([&] { return updated.has_value(); }));
    EXPECT_FALSE(*updated);

    // Installed from an older copy of Harbex.
    const std::string older = home.path + "/Old/harbex-statusline";
    EXPECT_TRUE(FileSystem::createDirectories(home.path + "/Old"));
    ASSERT_TRUE(FileSystem::writeAtomically(older, "#!/bin/sh\necho old\n", 0755));
    ASSERT_TRUE(ClaudeIntegration(paths.claude).install(older, MainQueue::shared().now()));
    ASSERT_EQ(read(paths.claude.bridgeExecutable()), "#!/bin/sh\necho old\n");
    const std::string settings = read(paths.claude.settings());
    updated.reset();
    store->updateInstalledBridge([&](bool done) { updated = done; });
    ASSERT_TRUE(pump([&] { return updated.has_value(); }));
    EXPECT_TRUE(*updated);
    EXPECT_EQ(read(paths.claude.bridgeExecutable()), read(bridge));
    EXPECT_EQ(read(paths.claude.settings()), settings);
    EXPECT_NE(read(log.url()).find("status-line bridge updated to this version"), std::string::npos);

    // The same bytes: left alone.
    updated.reset();
    store->updateInstalledBridge([&](bool done) { updated = done; });
    ASSERT_TRUE(pump([&] { return updated.has_value(); }));
    EXPECT_FALSE(*updated);
}

// Transcripts minutes old are the Claude card's latest local update, though no
// plan limit was ever recorded.
TEST_F(SetupModelTest, TheLatestLocalUpdateCountsTheTranscriptsRequests) {
    const Date now = MainQueue::shared().now();
    store->apps = AIUsageStore::Apps{.claudeCode = true};
    ClaudeUsage usage;
    usage.totals.lastActivity = now + -240;
    store->claude = usage;
    const auto found = model.found();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->claudeCodeData, usage.totals.lastActivity);
    const auto card = AIUsageSetupRules::claude(found, std::nullopt, now);
    const auto fact = std::find_if(card.facts.begin(), card.facts.end(),
                                   [](const auto& row) { return row.label == "Latest local update"; });
    ASSERT_NE(fact, card.facts.end());
    EXPECT_EQ(fact->value, "4 min ago");
}
