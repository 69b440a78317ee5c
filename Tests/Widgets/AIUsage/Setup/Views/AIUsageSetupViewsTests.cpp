#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"
#include "Widgets/AIUsage/Setup/AIUsageAttention.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/SetupFixture.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageAdvancedSettingsView.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageAttentionRow.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupView.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/Framework/FormSection.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

std::string pngPath(const std::string& name) {
    const std::string folder = HARBEX_PNG_DIR;
    (void)FileSystem::createDirectories(folder);
    return folder + "/" + name + ".png";
}

void writeFitted(const View& view, double width, const std::string& name) {
    const Size size = sizeThatFits(view, Proposal{width, std::nullopt});
    ASSERT_GT(size.height, 10);
    ASSERT_TRUE(writePng(view.frame(width, size.height, Alignment::top).background(Color::white), {width, size.height},
                         2, pngPath(name)));
}

class SetupViewTest : public ::testing::Test, protected SetupHome {
protected:
    void SetUp() override {
        EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects()));
        setup.model = &model;
        setup.copy = [this](const std::string& text) { copied = text; };
        setup.revealInFiles = [this](const std::string& path) { revealed = path; };
        setup.done = [this] { ++dones; };
    }

    // The page as the window shows it, and as tall as its cards want (to look at them all).
    void render(const std::string& name) {
        ASSERT_TRUE(writePng(setup.body().background(Color::white), {600, 640}, 2, pngPath(name)));
        AIUsageSetupView embedded = setup;
        embedded.embedded = true;
        writeFitted(
            VStack(Alignment::center, 12,
                   {embedded.accountAccessCard(MainQueue::shared().now()),
                    embedded.helperCard(MainQueue::shared().now()), embedded.claudeCard(MainQueue::shared().now()),
                    embedded.chatGPTCard(MainQueue::shared().now()), embedded.resultsCard()})
                .padding(24),
            600, name + "-cards");
    }

    AIUsageSetupModel model{*store};
    AIUsageSetupView setup;
    std::optional<std::string> copied;
    std::optional<std::string> revealed;
    int dones = 0;
};

} // namespace

TEST_F(SetupViewTest, AFullSetUpStepByStepRenderedAtEachStep) {
    // Tall enough that every card is on screen without scrolling, so that every button can be tapped.
    Scene scene([this] { return setup.body(); }, {600, 2000});
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Set Up AI Usage"));
    EXPECT_TRUE(inspector.find("Checking…"));
    EXPECT_FALSE(inspector.find(TestId{"card.results"}));
    render("ai-setup-1-fresh");

    inspector.tap(inspector.get("Install Helper"));
    EXPECT_TRUE(store->isWorking());
    ASSERT_TRUE(pump([&] { return !model.results().lines.empty(); }));
    EXPECT_EQ(model.results().title, "Install Helper");
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth() && store->apps(); }));
    render("ai-setup-2-installed");

    const auto pid = launchctl.launchd.pid("QZ.Harbex.ai-usage-helper");
    ASSERT_TRUE(pid);
    const Date now = MainQueue::shared().now();
    AIUsageHelperControl(paths).writeStatus(
        {static_cast<std::int32_t>(*pid), now + -100, now + -30, std::nullopt, std::nullopt, {}});
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth()->isHealthy(); }));
    model.test();
    ASSERT_TRUE(pump([&] { return model.results().title.starts_with("Test"); }));
    EXPECT_EQ(model.results().title, "Test: PASS");
    scene.update();
    EXPECT_TRUE(inspector.find("Test: PASS"));
    render("ai-setup-3-test");

    inspector.tap(inspector.get("Copy Diagnostics"));
    ASSERT_TRUE(pump([&] { return copied.has_value(); }));
    scene.update();
    EXPECT_TRUE(inspector.find("Copied to the clipboard"));
    render("ai-setup-4-diagnostics");

    inspector.tap(inspector.get(TestId{"results.hide"}));
    scene.update();
    EXPECT_FALSE(inspector.find(TestId{"card.results"}));
    inspector.tap(inspector.get("Done"));
    EXPECT_EQ(dones, 1);
    inspector.tap(inspector.get("Open Data Folder"));
    EXPECT_EQ(revealed, paths.database());
}

TEST_F(SetupViewTest, StoreButtonsAreDisabledWhileTheStoreWorks) {
    Scene scene([this] { return setup.body(); }, {600, 640});
    Inspector inspector(scene);
    model.repair();
    ASSERT_TRUE(store->isWorking());
    scene.update();
    for (const char* title : {"Install Helper", "Set Up Claude", "Test", "Set Up ChatGPT"})
        EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{std::string("button.") + title}))) << title;
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"button.Copy Diagnostics"})));
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"button.Done"})));
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"account.claude.Recheck"})));
    ASSERT_TRUE(pump([&] { return !store->isWorking(); }));
    scene.update();
    EXPECT_TRUE(inspector.isEnabled(inspector.get(TestId{"button.Set Up Claude"})));
}

TEST_F(SetupViewTest, EmbeddedThereIsNoHeaderOrFooterAndItStillRefreshes) {
    setup.embedded = true;
    Scene scene([this] { return setup.body(); }, {600, 640});
    Inspector inspector(scene);
    EXPECT_FALSE(inspector.find("Set Up AI Usage"));
    EXPECT_FALSE(inspector.find("Copy Diagnostics"));
    EXPECT_FALSE(inspector.find("Done"));
    EXPECT_TRUE(inspector.find("Account Access"));
    ASSERT_TRUE(pump([&] { return store->lastRefresh().has_value(); }));
}

TEST_F(SetupViewTest, AccountRowsForEachProviderState) {
    home.write(".npm-global/bin/codex", "#!/bin/sh\n", std::filesystem::perms::owner_all);
    hub->states = std::map<AIProviderID, AIProviderState>{
        {AIProviderID::claude, AIProviderState::needsPermission()},
        {AIProviderID::codex, AIProviderState::loginExpired()},
        {AIProviderID::antigravity, AIProviderState::unavailable("Antigravity isn't running")}};
    Scene scene([this] { return setup.accountAccessCard(MainQueue::shared().now()).padding(24); }, {600, 400});
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find(TestId{"account.claude.Enable"}));
    EXPECT_TRUE(inspector.find(TestId{"account.codex.Renew…"}));
    EXPECT_FALSE(inspector.find(TestId{"account.codex.Repair"}));
    EXPECT_FALSE(inspector.find(TestId{"account.antigravity.Enable"}));
    EXPECT_FALSE(inspector.find(TestId{"account.antigravity.Repair"}));
    EXPECT_TRUE(inspector.find(TestId{"account.antigravity.Recheck"}));
    writeFitted(setup.accountAccessCard(MainQueue::shared().now()).padding(24), 600, "ai-setup-account-access");

    inspector.tap(inspector.get(TestId{"account.claude.Enable"}));
    EXPECT_TRUE(defaults->boolValue("aiUsageKeychainAccess.claude"));
}

TEST_F(SetupViewTest, TheAttentionRowInEachState) {
    AIUsageAttention attention(*store);
    int opened = 0;
    Scene scene([&] { return AIUsageAttentionRow(attention, [&] { ++opened; }).frameWidth(460); }, {460, 60});
    Inspector inspector(scene);
    EXPECT_FALSE(inspector.find(TestId{"attention.row"}));
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth().has_value(); }));
    scene.update();
    ASSERT_TRUE(inspector.find("AI Usage isn’t set up yet"));
    writeFitted(AIUsageAttentionRow(attention).padding(12), 460, "ai-attention-not-set-up");
    inspector.tap(inspector.get(TestId{"attention.action"}));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(attention.working());

    attention.repair();
    scene.update();
    EXPECT_TRUE(inspector.find(TestId{"attention.working"}));
    writeFitted(AIUsageAttentionRow(attention).padding(12), 460, "ai-attention-working");
    ASSERT_TRUE(pump([&] { return !attention.working(); }));
    // The repair installed the helper; its last heartbeat is an hour old: a helper problem.
    const auto pid = launchctl.launchd.pid("QZ.Harbex.ai-usage-helper");
    ASSERT_TRUE(pid);
    const Date now = MainQueue::shared().now();
    AIUsageHelperControl(paths).writeStatus(
        {static_cast<std::int32_t>(*pid), now + -7200, now + -3600, std::nullopt, std::nullopt, {}});
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->setupState().kind == AIUsageSetupState::Case::helperProblem; }));
    scene.update();
    EXPECT_TRUE(inspector.find("AI Usage helper is not running: Not responding"));
    writeFitted(AIUsageAttentionRow(attention).padding(12), 460, "ai-attention-helper-problem");
}

TEST_F(SetupViewTest, AdvancedSettingsWithPricesMessagesAndTheEditor) {
    AIUsageAdvancedModel advanced(*store);
    advanced.bundledHelper = [this] { return std::optional<std::string>(helper); };
    advanced.bundledBridge = [this] { return std::optional<std::string>(bridge); };
    AIUsageAdvancedSettingsView page;
    page.model = &advanced;
    std::optional<std::string> openedFile;
    page.openFile = [&](const std::string& path) { openedFile = path; };
    Scene scene([&] { return page.body().padding(20).frameWidth(560); }, {560, 1800});
    Inspector inspector(scene);
    bool loaded = false;
    advanced.loadPrices([&] { loaded = true; });
    ASSERT_TRUE(pump([&] { return loaded; }));
    scene.update();
    // The built-in table has more than six rows: it scrolls.
    ASSERT_GE(advanced.prices().size(), 7u);
    EXPECT_TRUE(inspector.find(TestId{"prices.scroll"}));
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"prices.scroll"})).size.height,
              AIUsageAdvancedSettingsView::priceScrollHeight);

    inspector.tap(inspector.get(TestId{"advanced.link"}));
    inspector.tap(inspector.get(TestId{"advanced.integration"}));
    advanced.test();
    ASSERT_TRUE(pump([&] { return !advanced.results().empty(); }));
    advanced.coverageExpanded = true;
    scene.update();
    EXPECT_TRUE(inspector.find("Installed. Backup in ~/.claude/harbex/backups."));
    EXPECT_TRUE(inspector.find("Account-wide percentages"));
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"advanced.results"})).size.height, 140);
    writeFitted(page.body().padding(20), 560, "ai-advanced-settings");
    inspector.tap(inspector.get("Open Log"));
    EXPECT_EQ(openedFile, log.url());

    // The editor over the page: Delete only for a row that exists, Save only with a prefix.
    advanced.edit(advanced.prices().front());
    scene.update();
    EXPECT_TRUE(inspector.find(TestId{"editor.delete"}));
    // It opens where the prices are, below the integrations, not at the page's top.
    EXPECT_GE(inspector.frame(inspector.get(TestId{"editor.sheet"})).minY(),
              inspector.frame(inspector.get(TestId{"advanced.integration"})).maxY());
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"advanced.test"}))) << "the page waits behind the editor";
    writeFitted(page.body().padding(20), 560, "ai-price-editor");
    advanced.cancelEditing();
    advanced.addPrice();
    ClaudePrice blank = advanced.editing()->draft;
    blank.model = "   ";
    advanced.updateDraft(blank);
    scene.update();
    EXPECT_FALSE(inspector.find(TestId{"editor.delete"}));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"editor.save"})));
    advanced.editing = std::nullopt;

    EXPECT_DOUBLE_EQ(AIUsageDiagnosticsHeight(7), 135);
    EXPECT_DOUBLE_EQ(AIUsageDiagnosticsHeight(8), 140);
}

TEST_F(SetupViewTest, ThePriceEditorShowsASaveErrorAndStaysOpen) {
    // The history is a folder: it can't be opened, so a save fails.
    EXPECT_TRUE(FileSystem::createDirectories(paths.database()));
    AIUsageAdvancedModel advanced(*store);
    AIUsageAdvancedSettingsView page;
    page.model = &advanced;
    bool loaded = false;
    advanced.loadPrices([&] { loaded = true; });
    ASSERT_TRUE(pump([&] { return loaded; }));
    advanced.edit(advanced.prices().front());
    Scene scene([&] { return page.body().padding(20).frameWidth(560); }, {560, 1200});
    Inspector inspector(scene);
    inspector.tap(inspector.get(TestId{"editor.save"}));
    ASSERT_TRUE(pump([&] { return advanced.editing() && advanced.editing()->error; }));
    scene.update();
    EXPECT_TRUE(inspector.find("The price wasn't saved: the usage history can't be opened."));
    EXPECT_TRUE(inspector.find(TestId{"prices.problem"}));
    writeFitted(page.body().padding(20), 560, "ai-price-editor-error");
}

TEST(SetupWindow, ShowTwiceGivesOneWindowCloseKeepsItAndDoneDropsIt) {
    SetupHome world;
    AIUsageStore::resetShared();
    AIUsageSetupWindow::show(AIUsageStore::shared());
    AIUsageSetupModel* first = AIUsageSetupWindow::model();
    ASSERT_TRUE(first);
    AIUsageSetupWindow::show(AIUsageStore::shared());
    EXPECT_EQ(AIUsageSetupWindow::model(), first);
    EXPECT_TRUE(AIUsageSetupWindow::isOpen());

    first->results = AIUsageSetupRules::steps("Repair", {{"AI Usage folder", true, std::nullopt}});
    // Closed with the title bar, it comes back as it was.
    AIUsageSetupWindow::show(AIUsageStore::shared());
    EXPECT_EQ(AIUsageSetupWindow::model()->results().title, "Repair");

    AIUsageSetupWindow::done();
    EXPECT_FALSE(AIUsageSetupWindow::exists());
    AIUsageSetupWindow::show(AIUsageStore::shared());
    ASSERT_TRUE(AIUsageSetupWindow::model());
    EXPECT_TRUE(AIUsageSetupWindow::model()->results().lines.empty());
    AIUsageSetupWindow::done();
    AIUsageStore::resetShared();
    AIProviderHub::resetShared();
}

#include "Widgets/AIUsage/Setup/Views/AIUsageOptions.h"

TEST_F(SetupViewTest, TheOptionsRowsEditTheirKeysAndShowTheAttentionRow) {
    AIUsageAttention attention(*store);
    store->checkHelper();
    ASSERT_TRUE(pump([&] { return store->helperHealth().has_value(); }));
    auto sections = AIUsageOptions::specific(*defaults, attention);
    auto appearance = AIUsageOptions::appearance(*defaults);
    sections.insert(sections.end(), appearance.begin(), appearance.end());
    Inspector inspector(groupedForm(sections).frameWidth(460), {460, 700});
    EXPECT_TRUE(inspector.find("AI Usage isn’t set up yet"));
    inspector.tap(inspector.get(TestId{"option.showCodexUsage"}));
    EXPECT_EQ(defaults->object("showCodexUsage"), std::optional<PlistValue>(PlistValue(false)));
    inspector.tap(inspector.get(TestId{"option.aiUsageShowsRemaining"}));
    EXPECT_EQ(defaults->object("aiUsageShowsRemaining"), std::optional<PlistValue>(PlistValue(true)));
    // The popup's ring gauges are chosen here, and the choice reads back as chosen.
    inspector.tap(inspector.get(TestId{"option.aiUsagePopupStyle.1"}));
    EXPECT_EQ(defaults->object("aiUsagePopupStyle"), std::optional<PlistValue>(PlistValue("gauges")));
    EXPECT_EQ(storedVisualization(*defaults, WidgetSettings::aiUsagePopupStyle), AIVisualization::gauges);
    inspector.tap(inspector.get(TestId{"option.aiUsagePopupStyle.0"}));
    EXPECT_EQ(defaults->object("aiUsagePopupStyle"), std::optional<PlistValue>(PlistValue("bars")));
    writeFitted(groupedForm(sections).padding(12), 460, "ai-usage-options");
}
