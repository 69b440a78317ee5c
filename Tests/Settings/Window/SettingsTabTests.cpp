/*
 * Checks which settings page a stored value leads to, what the sidebar lists, and which undo
 * manager the settings window hands out. The page tests write a raw value into in-memory defaults
 * and read the page back. The undo test records a layout change through a history whose store
 * works on one struct in the fixture, then uses the layout's manager and the one for text side by
 * side. Tests that replace the standard defaults put them back at the end, since the whole process
 * shares them.
 */
#include "Dock/Profiles/LayoutHistory.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/LayoutUndoManager.h"
#include "Settings/SettingsDefaults.h"
#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsUndo.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

TEST(SettingsTab, TheStoredValueNamesThePageShown) {
    struct Case {
        std::optional<std::string> stored;
        SettingsTab shown;
    };
    // Values are matched in their exact case: menuBar opens its page, while MenuBar and menubar
    // fall back to general, as do an absent, empty or unknown value. The value ai is still
    // accepted but shows the widgets page.
    const std::vector<Case> cases{
        {std::nullopt, SettingsTab::general}, {"ai", SettingsTab::widgets},       {"MenuBar", SettingsTab::general},
        {"menubar", SettingsTab::general},    {"launcher", SettingsTab::general}, {"", SettingsTab::general},
        {"menuBar", SettingsTab::menuBar},    {"about", SettingsTab::about},
    };
    auto defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        // One defaults object serves all cases, so the absent case removes the key instead of
        // relying on its place at the top of the table.
        if (c.stored)
            defaults->set(ShellSettings::settingsTab.name, *c.stored);
        else
            defaults->remove(ShellSettings::settingsTab.name);
        EXPECT_EQ(SettingsTabs::shownTab(*defaults), c.shown);
        // Reading never rewrites what is stored.
        EXPECT_EQ(defaults->string(ShellSettings::settingsTab.name), c.stored);
    }
    EXPECT_EQ(title(SettingsTab::ai), "Widgets");
    EXPECT_EQ(icon(SettingsTab::ai).name, icon(SettingsTab::widgets).name);
}

TEST(SettingsTab, TheSidebarListsTenPagesWithAboutLastAndNoAIRow) {
    ASSERT_EQ(SettingsTabs::sidebarOrder.size(), 10u);
    EXPECT_EQ(SettingsTabs::sidebarOrder.back(), SettingsTab::about);
    // The value ai shares its title and icon with widgets, so a row for it would list the same
    // page twice.
    for (const SettingsTab tab : SettingsTabs::sidebarOrder)
        EXPECT_NE(tab, SettingsTab::ai);
    EXPECT_EQ(rawValue(SettingsTab::menuBar), "menuBar");
    EXPECT_EQ(icon(SettingsTab::general).size, 14);
    EXPECT_EQ(icon(SettingsTab::about).name, "info.circle.fill");
}

TEST(SettingsTab, TheLauncherPagesFormerValueBecomesTilegroveAtStartUp) {
    auto defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    // registerDefaults takes no argument and works on the standard defaults, so the in-memory
    // object has to be installed before that call.
    UserDefaults::setStandard(defaults);
    defaults->set(ShellSettings::settingsTab.name, std::string("tilecast"));
    // This call rewrites the stored value from tilecast to tilegrove; asking for the page does
    // not. It therefore has to run before the page is looked up.
    SettingsDefaults::registerDefaults();
    EXPECT_EQ(SettingsTabs::shownTab(*defaults), SettingsTab::tilegrove);
    EXPECT_EQ(defaults->string(ShellSettings::settingsTab.name), std::optional<std::string>("tilegrove"));
    UserDefaults::resetStandard();
}

// A layout of one setting, enough for the history to record steps.
struct UndoFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    DockLayoutState layout;

    void SetUp() override { UserDefaults::setStandard(defaults); }
    // Work still waiting in the shared queue could reach the fixture after it is gone, so the
    // queue is emptied here.
    void TearDown() override {
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }
    // The callbacks hold a pointer to this fixture, so a history built from the store must not
    // outlive it. Settings, widgets and folders act on the layout, while profiles are answered as
    // empty and pins are dropped.
    LayoutStore store() {
        LayoutStore s;
        s.current = [this] { return layout; };
        s.profileIDs = [] { return std::vector<UUID>{}; };
        s.profileName = [](const UUID&) { return std::optional<std::string>(); };
        s.activeID = [] { return UUID(); };
        s.setPinnedPaths = [](const std::vector<std::string>&, const UUID&) {};
        s.widgets = [this] { return layout.widgets; };
        s.setWidgets = [this](const std::vector<WidgetConfiguration>& list) { layout.widgets = list; };
        s.folders = [this] { return layout.folders; };
        s.replaceFolders = [this](const std::map<UUID, DockFolder>& folders) { layout.folders = folders; };
        s.setSetting = [this](const std::string& key, const std::optional<PlistValue>& value) {
            // No value means that the key is erased, not stored as empty. Undo depends on this to
            // take back a setting that did not exist before.
            if (value)
                layout.settings[key] = *value;
            else
                layout.settings.erase(key);
        };
        s.isApplicationActive = [] { return true; };
        return s;
    }
};

TEST_F(UndoFixture, TheLayoutManagerHasNothingToUndoWhileLockedAndTextGetsThePlainOne) {
    // The history is built while the layout is still empty. Undo returns to that state further
    // down, where dockPlacement is gone again.
    LayoutHistory history(store());
    layout.settings["dockPlacement"] = PlistValue("left");
    history.scheduleCheck();
    // scheduleCheck only plans the comparison; the step exists once the clock has run what is due.
    clock.runDue();
    ASSERT_EQ(history.undoSteps().size(), 1u);

    SettingsUndo undo(std::make_unique<LayoutUndoManager>([&history] { return &history; }, defaults));
    SettingsUndoManager& layoutManager = undo.managerFor(false);
    EXPECT_TRUE(layoutManager.canUndo());
    EXPECT_EQ(layoutManager.undoMenuItemTitle(), history.undoTitle());

    // The lock is looked up at each question, not when the manager is made. Setting it hides the
    // step and clearing it makes the same step available again, so the history is kept meanwhile.
    defaults->set("layoutLocked", true);
    EXPECT_FALSE(layoutManager.canUndo());
    EXPECT_FALSE(layoutManager.canRedo());
    defaults->set("layoutLocked", false);
    layoutManager.undo();
    EXPECT_TRUE(layoutManager.canRedo());
    EXPECT_EQ(layout.settings.count("dockPlacement"), 0u);

    // While a text field is edited, Undo acts on the text.
    SettingsUndoManager& text = undo.managerFor(true);
    EXPECT_NE(&text, &layoutManager);
    std::string field = "Work";
    // The first closure undoes and the second redoes. Both write to the local field by reference,
    // so neither may run after it is gone.
    undo.plain().registerChange(
        "Typing", [&] { field = "Work"; }, [&] { field = "Workshop"; });
    field = "Workshop";
    EXPECT_EQ(text.undoMenuItemTitle(), "Undo Typing");
    text.undo();
    EXPECT_EQ(field, "Work");
    EXPECT_TRUE(layoutManager.canRedo()); // the layout's history is untouched
    text.redo();
    EXPECT_EQ(field, "Workshop");
}

} // namespace
} // namespace harbex
