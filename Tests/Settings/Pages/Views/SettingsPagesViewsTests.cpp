/*
 * Builds the settings pages as the window shows them, then searches and taps them through an
 * Inspector and writes some as pictures. A page is chosen by storing its tab in the defaults and
 * asking the window controller for its body. The fixture replaces the standard defaults and resets
 * the shared stores around each test, because the pages reach those by themselves. After a tap or
 * a changed setting, tests build a new page and inspector to see the result. Two tests at the end
 * need no fixture and check texts and the index row alone.
 */
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/LoginItems.h"
#include "Platform/Permissions.h"
#include "Platform/SimulatedWorld.h"
#include "Settings/Pages/LoginItem.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "Settings/Pages/Views/FileIndexStatusRow.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The folder comes from the build, through a macro; SetUp creates it before any picture is
// written.
const std::string pngDir = HARBEX_PNG_DIR;
const Size windowSize{760, 900};

struct PagesFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    SimulatedWorld world;
    Permissions permissions{world};
    // What the application hands the pages; the pages read it each time they are drawn.
    std::shared_ptr<SettingsPageServices> services = std::make_shared<SettingsPageServices>();

    void SetUp() override {
        // The in-memory defaults go in before the resets, so a shared object made from now on
        // finds these as the standard ones.
        UserDefaults::setStandard(defaults);
        MenuBarWidgetStore::resetShared();
        LoginItem::resetShared();
        PermissionsCenter::resetShared();
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
        // The pages get the shared services object while it is still almost empty. The fields set
        // below reach them all the same, since they are read at drawing time.
        SettingsWindowController::install({.pages = SettingsPages::all(services)});
        services->about.versionDisplay = [] { return std::string("2.4.1"); };
        services->about.build = [] { return 241; };
        // Three hours before the manual clock's time, so the distance doesn't depend on when the
        // test runs.
        services->about.lastCheck = [this] { return std::optional<Date>(clock.now().adding(-3 * 3600)); };
    }
    // Order matters for what points into this fixture: callbacks in the services hold its address
    // and the installed pages share that object, so it is emptied here, while the fixture still
    // exists. The standard defaults are reset last, after the stores that may use them.
    void TearDown() override {
        SettingsSections::shared().forget();
        PermissionsCenter::resetShared();
        LoginItem::resetShared();
        MenuBarWidgetStore::resetShared();
        *services = {};
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }
    ui::View page(SettingsTab tab) {
        // The tab has to be stored before the body is built, because the body takes its page from
        // this setting.
        defaults->set(ShellSettings::settingsTab.name, std::string(rawValue(tab)));
        return SettingsWindowController::body();
    }
    void render(const ui::View& view, const std::string& name) {
        ASSERT_TRUE(ui::writePng(view, windowSize, 2, pngDir + "/" + name));
    }
};

TEST_F(PagesFixture, EveryPageRendersInTheWindow) {
    struct Case {
        SettingsTab tab;
        const char* text; // something the page must show
        const char* png;
    };
    const std::vector<Case> cases{
        {SettingsTab::general, "Launch at login", "settings-page-general.png"},
        {SettingsTab::items, "Lock Layout", "settings-page-items.png"},
        {SettingsTab::functions, "Show Search in the Dock", "settings-page-functions.png"},
        {SettingsTab::menuBar, "Items", "settings-page-menu-bar.png"},
        {SettingsTab::about, "Version 2.4.1 (Build 241)", "settings-page-about.png"},
        {SettingsTab::dock, "Dock settings appear here.", "settings-page-dock-placeholder.png"},
    };
    // The section states are shared by the process; TearDown forgets what is set here.
    SettingsSections::shared().set("menuBar.clock", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        const ui::View view = page(c.tab);
        // A new inspector for each page, at the same size as the picture, so the text is looked
        // for in the layout that is written out.
        ui::Inspector inspector(view, windowSize);
        EXPECT_TRUE(inspector.find(c.text));
        render(view, c.png);
    }
    // The dark variant is only drawn, not searched: its text is the same as in the light one.
    render(page(SettingsTab::general).colorScheme(ui::ColorScheme::dark), "settings-page-general-dark.png");
}

TEST_F(PagesFixture, ThePermissionsPageShowsTheCentersRows) {
    // Set before the shared center is first asked for below, so that center is built from these
    // services and not the live ones.
    PermissionsCenter::setSharedServices([this] {
        PermissionsCenter::Services s;
        s.permissions = &permissions;
        s.defaults = defaults;
        s.fullDiskAccess = [] { return true; };
        // Spotify alone is missing, which is what puts its line on the page further down.
        s.applicationInstalled = [](const std::string& id) { return id != "com.spotify.client"; };
        s.applicationRunning = [](const std::string& id) { return id == "com.apple.finder"; };
        s.helperHealth = [] { return PermissionsCenter::HelperHealth::notRunning; };
        // The source is a file and no consent is stored in the defaults, so the keychain rows come
        // out as Not needed.
        s.keychain = [](const std::string&) {
            return PermissionsCenter::KeychainFacts{PermissionsCenter::KeychainFacts::State::other,
                                                    std::string("~/.codex/auth.json")};
        };
        return s;
    });
    world.setPermission(Permission::accessibility, PermissionStatus::allowed);
    world.setPermission(Permission::bluetooth, PermissionStatus::denied);
    PermissionsCenter& center = PermissionsCenter::shared();
    {
        ui::Inspector first(page(SettingsTab::permissions), windowSize);
        // All 15 rows, as the center has published nothing yet.
        EXPECT_EQ(first.findAll("Checking\u2026").size(), 15u);
        render(page(SettingsTab::permissions), "settings-page-permissions-checking.png");
    }
    center.refresh();
    ASSERT_TRUE(clock.runUntil([&] { return !center.checking; }));
    // Built again after the refresh, since the earlier view was made while the statuses were still
    // empty.
    const ui::View view = page(SettingsTab::permissions);
    ui::Inspector inspector(view, windowSize);
    EXPECT_TRUE(inspector.find("Spotify isn't installed"));
    EXPECT_TRUE(inspector.find("Set up, but not running"));
    // An allowed permission keeps its button; being granted doesn't leave the row without one.
    EXPECT_TRUE(inspector.find(ui::TestId{"permission.button.accessibility"}));
    // Exactly one, so the button's title doesn't turn up on other rows.
    EXPECT_EQ(inspector.findAll("Open Login Items\u2026").size(), 1u);
    EXPECT_TRUE(inspector.find("Not needed"));
    render(view, "settings-page-permissions.png");
    EXPECT_TRUE(inspector.find(ui::TestId{"permission.info.screen"}));
    // Ends any watch on the shared center before the test is over; an extra stop does no harm.
    center.stopWatching();
}

TEST_F(PagesFixture, TheDockSwitchRemovesTheFirstOfTwoSearchWidgets) {
    WidgetConfiguration first, second;
    first.kind = second.kind = DockWidgetKind::search;
    // The second search widget stays in the list but is off. The switch shows the enabled one and
    // must take away that one, not every widget of the kind.
    second.isEnabled = false;
    const std::string json = WidgetConfiguration::encodeList({first, second});
    // The list is stored as bytes of JSON, so the string is copied into a data value, not saved as
    // text.
    defaults->set(WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end())));
    // The dock the switch changes: it only takes widgets away here.
    struct Dock final : SettingsPageServices::Dock {
        std::vector<UUID> removed;
        // Fails the test if the switch adds instead of removing, which would mean it had read the
        // stored list as off.
        void addWidget(DockWidgetKind, WidgetSize) override { ADD_FAILURE() << "nothing to add"; }
        void removeWidget(const UUID& id) override { removed.push_back(id); }
        LayoutHistory* layoutHistory() override { return nullptr; }
        ui::View orderSection() override { return ui::EmptyView(); }
    };
    const auto dock = std::make_shared<Dock>();
    services->dock = dock;
    // Refers to the vector inside the dock, so it shows removals made after this line; the shared
    // pointer above keeps it alive.
    std::vector<UUID>& removed = dock->removed;
    ui::Inspector inspector(page(SettingsTab::functions), windowSize);
    inspector.tap(inspector.get(ui::TestId{"functions.search"}));
    EXPECT_EQ(removed, std::vector<UUID>{first.id});

    // Locked: the dock switch is disabled, the menu-bar one is not.
    defaults->set("layoutLocked", true);
    // A new page, because the first inspector was built before the layout was locked.
    ui::Inspector locked(page(SettingsTab::functions), windowSize);
    EXPECT_FALSE(locked.isEnabled(locked.get(ui::TestId{"functions.search"})));
    EXPECT_TRUE(locked.isEnabled(locked.get(ui::TestId{"functions.searchMenuBar"})));
    locked.tap(locked.get(ui::TestId{"functions.searchMenuBar"}));
    // The lock covers the Dock alone: the tap on the menu-bar switch goes through and adds the
    // search kind to the store.
    EXPECT_EQ(MenuBarWidgetStore::shared().enabled.get().count(MenuBarItemKind{DockWidgetKind::search}), 1u);
}

TEST_F(PagesFixture, TheItemsPageFollowsTheLockAndTheDockMode) {
    defaults->set("layoutLocked", true);
    defaults->set("dockMode", std::string("widgetsOnly"));
    // Mirroring is switched on together with Widgets Only, to see which of the two notes wins.
    defaults->set("mirrorMacDock", true);
    ui::Inspector inspector(page(SettingsTab::items), windowSize);
    // The lock disables the undo button but doesn't hide it, so its title can still be found.
    EXPECT_FALSE(inspector.isEnabled(inspector.get(ui::TestId{"items.undo"})));
    EXPECT_TRUE(inspector.find("Undo"));
    EXPECT_TRUE(inspector.find("Nothing can be added to, removed from or moved in the Dock, in any profile, and the "
                               "Dock stays where it is. Apps, popups and widgets work as usual."));
    EXPECT_TRUE(inspector.find(
        "In Widgets Only mode the Dock shows widgets alone. Choose another mode in the Dock tab to arrange apps."));
    // In Widgets Only mode no apps are shown, so the mode's note stands alone and the one on
    // mirroring is left out.
    EXPECT_FALSE(inspector.find("Mirror macOS Dock is on: Harbex shows the macOS Dock's apps in its order. Turn it off "
                                "in the Dock tab to arrange the items here."));
    render(page(SettingsTab::items), "settings-page-items-locked.png");
}

TEST_F(PagesFixture, AiShowsTheWidgetsPageAndItsTitle) {
    // The ai tab is a stored value without a sidebar row of its own; it has to lead to the Widgets
    // page, or a saved choice would open nothing.
    ui::Inspector inspector(page(SettingsTab::ai), windowSize);
    EXPECT_TRUE(inspector.find("Widgets settings appear here."));
    EXPECT_EQ(inspector.findAll("Widgets").size(), 2u); // the sidebar row and the page title
    EXPECT_FALSE(inspector.find(ui::TestId{"settings.tab.ai"}));
}

TEST_F(PagesFixture, AMenuBarKindShowsItsDefaultsAndResets) {
    SettingsSections::shared().set("menuBar.cpu", true);
    // Opened beside cpu so that the page also has to show the search kind's own sentence.
    SettingsSections::shared().set("menuBar.search", true);
    ui::Inspector inspector(page(SettingsTab::menuBar), windowSize);
    EXPECT_TRUE(inspector.find("A magnifying glass that opens Search."));
    EXPECT_FALSE(inspector.find(ui::TestId{"menuBar.shows.cpu"}));
    // No reset button yet: it appears only once a kind differs from its defaults.
    EXPECT_FALSE(inspector.find(ui::TestId{"menuBar.reset.cpu"}));
    // One tap changes the symbol, which makes cpu differ from its defaults. The change is looked
    // for in a new page, not in this inspector.
    inspector.tap(inspector.get(ui::TestId{"menuBar.symbol.cpu"}));
    ui::Inspector changed(page(SettingsTab::menuBar), windowSize);
    ASSERT_TRUE(changed.find(ui::TestId{"menuBar.reset.cpu"}));
    changed.tap(changed.get(ui::TestId{"menuBar.reset.cpu"}));
    ui::Inspector reset(page(SettingsTab::menuBar), windowSize);
    // The button going away again shows that the reset restored the defaults, not just some other
    // symbol.
    EXPECT_FALSE(reset.find(ui::TestId{"menuBar.reset.cpu"}));
}

TEST_F(PagesFixture, TheGeneralPageShowsTheApprovalNoteOnlyWhileApprovalIsNeeded) {
    MainAppLoginItem::setSimulatedRawStatus(2);
    LoginItem::shared().refresh();
    // The status is read in the background, so the page is built only once the shared item has the
    // state.
    ASSERT_TRUE(clock.runUntil([] { return LoginItem::shared().state.get() == LoginItem::State::needsApproval; }));
    ui::Inspector inspector(page(SettingsTab::general), windowSize);
    EXPECT_TRUE(inspector.find("macOS is waiting for your approval before Harbex can open at login."));
    MainAppLoginItem::setSimulatedRawStatus(std::nullopt);
    // The old item still holds the approval state, and clearing the simulated status alone
    // wouldn't change it. Dropping it makes the page ask a new one.
    LoginItem::resetShared();
    ui::Inspector later(page(SettingsTab::general), windowSize);
    EXPECT_FALSE(later.find("macOS is waiting for your approval before Harbex can open at login."));
}

TEST(FileIndexStatus, TheSentenceFollowsThePhaseAndRebuildWaitsForTheCrawl) {
    EXPECT_EQ(FileIndexStatusText(static_cast<int>(FileIndex::Phase::off), 0),
              "The index starts when Harbex has settled.");
    // While the crawl is running the count of 10 is left out, as it would be outdated at once.
    EXPECT_EQ(FileIndexStatusText(static_cast<int>(FileIndex::Phase::crawling), 10), "Indexing this computer\u2026");
    EXPECT_EQ(FileIndexStatusText(static_cast<int>(FileIndex::Phase::ready), 0),
              "0 files and folders indexed, kept up to date as they change.");
    // Thousands are grouped with commas, and zero is written as a number like any other count.
    EXPECT_EQ(FileIndexStatusText(static_cast<int>(FileIndex::Phase::ready), 12345),
              "12,345 files and folders indexed, kept up to date as they change.");
    // The first nine characters are the whole number with both of its commas, 1,234,567, so more
    // than one group is covered.
    EXPECT_EQ(FileIndexStatusText(static_cast<int>(FileIndex::Phase::ready), 1234567).substr(0, 9), "1,234,567");

    FileIndex::Status status(false);
    status.phase = FileIndex::Phase::crawling;
    int rebuilds = 0;
    ui::Inspector crawling(FileIndexStatusRow(status, [&] { ++rebuilds; }).frameWidth(480), {480, 60});
    // A rebuild can't be asked for while a crawl is under way; the button is there but disabled.
    EXPECT_FALSE(crawling.isEnabled(crawling.get(ui::TestId{"fileIndex.rebuild"})));
    // Desktop, Documents and Downloads are always indexed: no note asks for Full Disk Access.
    EXPECT_FALSE(crawling.find("Desktop, Documents, Downloads and iCloud Drive need Full Disk Access (Permissions)."));
    // The same status object moves on to ready, and a second row is built from it to show the new
    // phase.
    status.phase = FileIndex::Phase::ready;
    status.hasFullDiskAccess = true;
    ui::Inspector ready(FileIndexStatusRow(status, [&] { ++rebuilds; }).frameWidth(480), {480, 60});
    ready.tap(ready.get(ui::TestId{"fileIndex.rebuild"}));
    // One tap, one call. The crawling row adds to the same counter, so a call from there would
    // show up here too.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(ready.find("Desktop, Documents, Downloads and iCloud Drive need Full Disk Access (Permissions)."));
}

TEST(AboutTexts, TheFooterAndTheTicketsButton) {
    // A fixed time handed in as now, so the age in the sentence comes from the arguments alone.
    const Date now(1797811200.0);
    // Without a last check the sentence about it is left out entirely, with no empty text in its
    // place.
    EXPECT_EQ(AboutUpdatesFooter(false, std::nullopt, now), "Only finished releases are offered.");
    EXPECT_EQ(AboutUpdatesFooter(true, now.adding(-3 * 3600), now),
              "Beta versions come first, for trying what's next. You stay on a beta until a newer version is out. Last "
              "checked 3 hours ago.");
    // Zero new tickets drop the brackets; from the count of 2 the title gets its number.
    EXPECT_EQ(AboutTicketsTitle(0), "Tickets");
    EXPECT_EQ(AboutTicketsTitle(2), "Tickets (2 New)");
}

} // namespace
