/*
 * Checks the menus of a live dock, from the facts DockSlotMenus gathers to the effect of a chosen
 * row. A test arranges files, entries and settings, calls startMenus, asks for a menu by tile,
 * widget configuration or id, runs rows with choose, and then looks at the model, the profile
 * store, the defaults or what Link recorded. The table covers titles; the separate tests cover
 * states, images and effects. A menu is a snapshot: its rows can still be run after the facts
 * change, but new titles and check marks need a new menu.
 */
#include "Dock/Core/DockOrder.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Slots/Support/BareSlotMenuLink.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Foundation/NotificationCenter.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex::testing {

using Titles = std::vector<std::string>;

namespace {

// Runs the action of the row at `path` ("Options/Keep in Dock"); false when
// the row is missing, a separator, a submenu or disabled.
bool choose(const DockMenu& menu, const std::string& path) {
    // The path uses plain titles, without the marks that titles() adds: "Hide Others" finds the
    // row listed as "~Hide Others".
    const DockMenuItem* item = DockMenus::find(menu, path);
    // The null check comes first because the other conditions read the item. A true result
    // therefore says that an action ran, not that it changed anything, and tests have to check the
    // effect themselves.
    if (!item || !item->enabled || item->hasSubmenu() || !item->action)
        return false;
    item->action();
    return true;
}

// An app that stays running after the polite request, as if its save dialog were up.
const char* asksToSaveScript = "#!/bin/sh\ntrap '' TERM\nexec sleep 2147483647\n";

} // namespace

// Adds the menus and a recording link to the model's test world. The menus are not made in SetUp,
// so that a test can first write apps, entries and defaults and have the dock start with them.
class DockSlotMenusTests : public DockModelWorld {
protected:
    // Null until startMenus has run. The table's builders use that to tell their first call from
    // the second.
    std::unique_ptr<DockSlotMenus> menus;
    // What the link reports as open windows. Tests fill it before asking for a menu, since the
    // list is read while the menu is built.
    std::vector<AppWindowTarget> windows;
    // The windows that chosen rows asked to raise, in order.
    std::vector<AppWindowTarget> activated;
    std::vector<std::string> revealed;
    int settingsShown = 0;
    // The preset of the last "New Profile" row chosen.
    std::optional<std::optional<std::string>> drafted;
    // What the position rows asked, and the mode the answer keeps; without one,
    // the overlap guard asks.
    std::vector<DockPosition> asked;
    std::optional<DockMode> positionAnswer;

    // The windows, the indicator and the rows above the model, as the tests set them.
    class Link final : public BareSlotMenuLink {
    public:
        // Keeps nothing but the reference, so it can be made while the fixture is still being
        // constructed.
        explicit Link(DockSlotMenusTests& test) : test(test) {}
        // The process id is ignored: any app asked about gets the same windows. A test with two
        // running apps has to keep that in mind.
        std::vector<AppWindowTarget> windows(pid_t) override { return test.windows; }
        void activateWindow(const AppWindowTarget& target) override { test.activated.push_back(target); }
        // Gives an item for any path, so the app menus in this fixture have an "Indicator" row.
        std::optional<DockMenuItem> indicatorItem(const std::string&) override {
            DockMenuItem indicator;
            indicator.title = "Indicator";
            indicator.submenu.push_back(DockMenuItem{.title = "Show Running Indicator"});
            return indicator;
        }
        void revealInFinder(const std::string& path) override { test.revealed.push_back(path); }
        void showSettings() override { ++test.settingsShown; }
        // The assignment fills the outer optional even when preset is empty. An empty outer value
        // means that no row was chosen, and an empty inner one that a row without a preset was.
        void newProfile(const std::optional<std::string>& preset) override { test.drafted = preset; }
        // Has two modes. Without an answer the call passes on to BareSlotMenuLink. With one it
        // notes the position and calls done at once, so a test can check the result right after
        // choose returns.
        void confirmPosition(DockPosition position, DockMode mode,
                             std::function<void(std::optional<DockMode>)> done) override {
            // Must return here, because done has been moved away and may not be called again
            // below.
            if (!test.positionAnswer)
                return BareSlotMenuLink::confirmPosition(position, mode, std::move(done));
            test.asked.push_back(position);
            done(test.positionAnswer);
        }

    private:
        DockSlotMenusTests& test;
    };
    // Declared after menus and therefore destroyed before it. TearDown resets menus explicitly, so
    // the menus never outlive the link they were given.
    Link link{*this};

    // The quit requests and the shown widget sizes are reached through static functions and so are
    // shared by the whole process. They are cleared here and in TearDown so that no test sees what
    // another one left behind.
    void SetUp() override {
        DockModelWorld::SetUp();
        AppQuitter::reset();
        WidgetSizes::shown().clear();
    }
    // The menus go first, while the model, the workspace and the link they were built from still
    // exist. The base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        menus.reset();
        WidgetSizes::shown().clear();
        AppQuitter::reset();
        DockModelWorld::TearDown();
    }

    // Call it after the entries and defaults are in place. start() has to come first because the
    // menus are given the model and the workspace by reference.
    void startMenus() {
        start();
        menus = std::make_unique<DockSlotMenus>(*model, *workspace, link);
    }
    // A missing tile is reported without stopping the test, since a function that returns a value
    // cannot use the ASSERT macros. The empty tile is static so that the returned reference stays
    // valid.
    const DizeDoem& tile(const std::string& id) {
        const DizeDoem* found = item(id);
        EXPECT_TRUE(found) << id;
        static const DizeDoem none;
        return found ? *found : none;
    }
    // Starts the app and waits up to five seconds for the callback to deliver it. The settle that
    // follows gives the model time to take notice before a menu is built. The result is null when
    // nothing arrived, so callers that use it check it first.
    RunningApplicationRef launch(const std::string& path) {
        RunningApplicationRef started;
        workspace->openApplication(path, {}, [&](RunningApplicationRef app, std::optional<Error>) { started = app; });
        EXPECT_TRUE(clock.runUntil([&] { return started != nullptr; }, 5));
        settle();
        return started;
    }
    // Gives the widget of this kind that is already in the dock, or adds one and looks again.
    // Calling it twice therefore does not add a second widget, which the table relies on. The
    // result is a copy, and later changes have to be read from the model.
    WidgetConfiguration widget(DockWidgetKind kind) {
        for (const auto& configuration : model->widgets.get())
            if (configuration.kind == kind)
                return configuration;
        model->addWidget(kind);
        settle();
        for (const auto& configuration : model->widgets.get())
            if (configuration.kind == kind)
                return configuration;
        ADD_FAILURE() << "no widget of that kind";
        return {};
    }
};

// ---- What each right-click shows, read from the live dock ----

class DockSlotMenuCases;

// One table row for a live slot. Its menu function is called twice in a test, so whatever it
// arranges must happen on the first call alone.
struct SlotCase {
    const char* name;
    bool locked;
    // Builds the world and returns the menu of the slot under test.
    std::function<DockMenu(DockSlotMenuCases&)> menu;
    const char* level;
    Titles titles;
};

// The builders are free functions and cannot reach the fixture's protected members, so the ones
// they need are made public here. WithParamInterface is enough because the fixture already brings
// the test base class.
class DockSlotMenuCases : public DockSlotMenusTests, public ::testing::WithParamInterface<SlotCase> {
public:
    // The fixture's helpers for the table's builders.
    using DockSlotMenusTests::launch;
    using DockSlotMenusTests::makeApp;
    using DockSlotMenusTests::setEntries;
    using DockSlotMenusTests::startMenus;
    using DockSlotMenusTests::tile;
    using DockSlotMenusTests::widget;
    // Returns the pointer itself and not the menus, so that a builder can see that it is still
    // null.
    std::unique_ptr<DockSlotMenus>& slotMenus() { return menus; }
    DockModel& dock() { return *model; }
    std::vector<AppWindowTarget>& shownWindows() { return windows; }
    std::string systemPath(const std::string& macPath) { return resolved(macPath); }
    std::string homeFolder() const { return home; }
    void setLocked(bool on) { lock(on); }
    void wait() { settle(); }
};

// The first call arranges the world before the case's lock state is applied, so its apps, folders
// and widgets are in place by then. The menu from that call is thrown away.
TEST_P(DockSlotMenuCases, showTheseRows) {
    const auto& c = GetParam();
    DockMenu menu = c.menu(*this);
    setLocked(c.locked);
    // Built again now that the lock is as the case wants it.
    menu = c.menu(*this);
    EXPECT_EQ(DockMenus::titles(menu, c.level), c.titles);
}

namespace {

// The guard on slotMenus() runs the setup once; the second call goes straight to the menu. The
// other builders follow the same pattern.
DockMenu pinnedNotes(DockSlotMenuCases& t) {
    if (!t.slotMenus()) {
        t.setEntries({t.makeApp("Notes")});
        t.startMenus();
    }
    return t.slotMenus()->menu(t.tile(t.systemPath("/Applications/Notes.app")));
}

// Needs the launch after startMenus, and the windows before the menu is asked for. The second
// window has no title, so its row is expected to show the app's name: "Groceries", then "Notes".
DockMenu runningNotes(DockSlotMenuCases& t) {
    if (!t.slotMenus()) {
        const std::string notes = t.makeApp("Notes");
        t.setEntries({notes});
        t.startMenus();
        t.launch(notes);
        t.shownWindows() = {{.id = 1, .title = "Groceries", .isFocused = true}, {.id = 2, .isMinimized = true}};
    }
    return t.slotMenus()->menu(t.tile(t.systemPath("/Applications/Notes.app")));
}

// No entries are set, because the Finder's tile is expected to be there without any. It is not
// launched either, so its top level ends with "Open" and not with the rows of a running app.
DockMenu finder(DockSlotMenuCases& t) {
    if (!t.slotMenus())
        t.startMenus();
    return t.slotMenus()->menu(t.tile(DockProfile::finderPath()));
}

// Joins two apps into a folder and waits for the tile to appear. The folder's id is not known
// beforehand, so it is found by its kind. If there is none, the empty menu makes the comparison of
// titles fail.
DockMenu appFolder(DockSlotMenuCases& t) {
    if (!t.slotMenus()) {
        const std::string mail = t.makeApp("Mail");
        const std::string maps = t.makeApp("Maps");
        t.setEntries({mail, maps});
        t.startMenus();
        t.dock().combine(mail, maps);
        t.wait();
    }
    for (const auto& i : t.dock().items.get())
        if (i.kind == DizeDoem::Kind::folder)
            return t.slotMenus()->menu(i);
    return {};
}

// The directory must exist on disk before it is added. App folders and Finder folders share one
// tile kind, so the loop is right only as long as the world holds a single folder.
DockMenu finderFolder(DockSlotMenuCases& t) {
    if (!t.slotMenus()) {
        EXPECT_TRUE(FileSystem::createDirectories(t.homeFolder() + "/Projects"));
        t.startMenus();
        t.dock().addFinderFolder(t.homeFolder() + "/Projects", std::nullopt);
        t.wait();
    }
    for (const auto& i : t.dock().items.get())
        if (i.kind == DizeDoem::Kind::folder)
            return t.slotMenus()->menu(i);
    return {};
}

// Widgets are asked for by configuration and not by tile. The helper adds the widget on the first
// call and finds it again on the second.
DockMenu widgetOf(DockSlotMenuCases& t, DockWidgetKind kind) {
    if (!t.slotMenus())
        t.startMenus();
    return t.slotMenus()->widgetMenu(t.widget(kind));
}

DockMenu bar(DockSlotMenuCases& t) {
    if (!t.slotMenus())
        t.startMenus();
    return t.slotMenus()->dockMenu();
}

// The callback does nothing, as the table reads titles and runs no row.
DockMenu launcher(DockSlotMenuCases& t) {
    if (!t.slotMenus())
        t.startMenus();
    return t.slotMenus()->launcherMenu([] {});
}

} // namespace

// Many of these lists repeat those for DockMenus alone, but here the facts come from the running
// model, so a case fails when a fact is gathered wrongly. Only what the live dock offers appears:
// with the single profile "Personal" the Options submenu has no "Keep in Profile".
INSTANTIATE_TEST_SUITE_P(
    Slots, DockSlotMenuCases,
    ::testing::Values(SlotCase{"pinnedNotRunning", false, pinnedNotes, "", {"Options", "Indicator", "-", "Open"}},
                      SlotCase{"pinnedOptions",
                               false,
                               pinnedNotes,
                               "Options",
                               {"Keep in Dock", "Show in Finder", "Customize Icon…", "-", "New Folder with “Notes”",
                                "-", "Add Separator After"}},
                      SlotCase{"lockedOptions",
                               true,
                               pinnedNotes,
                               "Options",
                               {"!Keep in Dock", "Show in Finder", "Customize Icon…", "-", "!New Folder with “Notes”",
                                "-", "!Add Separator After", "-", "Unlock Layout"}},
                      SlotCase{"runningWithWindows",
                               false,
                               runningNotes,
                               "",
                               {"Groceries", "Notes", "-", "Options", "Indicator", "-", "Show All Windows", "Hide",
                                "~Hide Others", "Quit", "~Force Quit"}},
                      // The Finder's entry is a resolved path, like every stored entry.
                      SlotCase{"finderOptions",
                               false,
                               finder,
                               "Options",
                               {"Show in Finder", "Customize Icon…", "-", "Add Separator After"}},
                      SlotCase{"finderTop", false, finder, "", {"Options", "Indicator", "-", "Open"}},
                      SlotCase{"appFolder", false, appFolder, "", {"Open", "-", "Ungroup", "-", "Remove from Dock"}},
                      SlotCase{"lockedAppFolder",
                               true,
                               appFolder,
                               "",
                               {"Open", "-", "!Ungroup", "-", "!Remove from Dock", "Unlock Layout"}},
                      SlotCase{"finderFolder",
                               false,
                               finderFolder,
                               "",
                               {"Open", "Open in Finder", "-", "Sort By", "View As", "-", "Remove from Dock"}},
                      SlotCase{"finderFolderSort",
                               false,
                               finderFolder,
                               "Sort By",
                               {"Name", "Kind", "Date Added", "Date Modified", "Date Created", "Size"}},
                      SlotCase{"clockStyles",
                               false,
                               [](auto& t) { return widgetOf(t, DockWidgetKind::clock); },
                               "Style",
                               {"Digital", "Analog", "Time Only", "Timer", "Pomodoro"}},
                      SlotCase{"aiUsageWidget",
                               false,
                               [](auto& t) { return widgetOf(t, DockWidgetKind::aiUsage); },
                               "",
                               {"Share as Image…", "-", "Size", "-", "Add Widget…", "Replace With", "Remove Widget",
                                "-", "More Options…"}},
                      SlotCase{"lockedNotesWidget",
                               true,
                               [](auto& t) { return widgetOf(t, DockWidgetKind::notes); },
                               "",
                               {"Size", "-", "!Add Widget…", "Replace With", "!Remove Widget", "-", "More Options…",
                                "Unlock Layout"}},
                      SlotCase{"separator",
                               false,
                               [](auto& t) {
                                   // The id is enough to build this menu, and the case adds no
                                   // separator to the dock.
                                   if (!t.slotMenus())
                                       t.startMenus();
                                   return t.slotMenus()->separatorMenu("separator:1");
                               },
                               "",
                               {"Remove Separator", "-", "Arrange Dock…"}},
                      SlotCase{"launcherWithProfiles",
                               false,
                               launcher,
                               "",
                               {"Personal", "Edit “Personal”…", "New Profile", "-", "Open Tilegrove",
                                "Show Applications Folder", "-", "Remove from Dock"}},
                      SlotCase{"bar",
                               false,
                               bar,
                               "",
                               {"Turn Hiding On", "Turn Magnification On", "-", "Dock Mode", "Position on Screen", "-",
                                "Add Widget…", "Add Folder…", "-", "Lock Layout", "-", "Dock Settings…", "Quit"}},
                      SlotCase{"lockedBarPositions",
                               true,
                               bar,
                               "Position on Screen",
                               {"!On Left", "!On Bottom", "!On Right", "!On Top", "!In Center", "-",
                                "!Beside macOS Dock", "!Free Position"}}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

// ---- Facts that the table's titles do not show ----

TEST_F(DockSlotMenusTests, windowRowsMarkTheFocusedWindowAndRaiseTheChosenOne) {
    // The app must be running for its windows to be listed, so it is launched before the menu is
    // built.
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    startMenus();
    launch(notes);
    // The ids 7 and 8 differ from the row indexes 0 and 1, so the check for id 8 further down
    // proves that the row passes on its window and not its position.
    windows = {{.id = 7, .title = "Groceries", .isFocused = true}, {.id = 8, .title = "Recipes", .isMinimized = true}};
    DockMenu menu = menus->menu(tile(notes));
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0].state, DockMenuItemState::on);
    EXPECT_EQ(menu[0].image, "diamond");
    EXPECT_EQ(menu[1].state, DockMenuItemState::off);
    EXPECT_EQ(menu[1].image, "diamond.fill");
    // The menu keeps the windows it listed even when the list changes meanwhile.
    windows.clear();
    // The list is already empty here, so a row that looked its window up again would find nothing
    // to raise.
    ASSERT_TRUE(choose(menu, "Recipes"));
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].id, 8u);
}

TEST_F(DockSlotMenusTests, keepInProfileAndMoveToFolderListTheLiveProfilesAndFolders) {
    const std::string mail = makeApp("Mail");
    const std::string maps = makeApp("Maps");
    const std::string notes = makeApp("Notes");
    setEntries({mail, maps, notes});
    // Profiles and folders are added after the start, which shows that the menu reads them when it
    // is built and not when the dock starts.
    startMenus();
    auto& store = DockProfileStore::shared();
    auto work = store.add("Work", "briefcase.fill", ProfileColor::orange, {});
    model->combine(mail, maps);
    // Waits until the new folder is in the dock, since the menu built next has to list it.
    settle();

    DockMenu menu = menus->menu(tile(notes));
    EXPECT_EQ(DockMenus::titles(menu, "Options/Keep in Profile"), (Titles{"Personal", "Work"}));
    const DockMenuItem* defaultRow = DockMenus::find(menu, "Options/Keep in Profile/Personal");
    ASSERT_TRUE(defaultRow);
    // The app was set as an entry of the dock, so the profile in use counts as holding it and gets
    // the check mark.
    EXPECT_EQ(defaultRow->state, DockMenuItemState::on);
    EXPECT_TRUE(defaultRow->imageColor.has_value());
    EXPECT_EQ(DockMenus::titles(menu, "Options/Move to Folder").size(), 1u);

    ASSERT_TRUE(choose(menu, "Options/Keep in Profile/Work"));
    // The store is read again because work is a copy from the moment the profile was added.
    // Holding the list in a local variable also keeps the iterator valid for the checks below.
    auto profiles = store.profiles.get();
    auto kept = std::find_if(profiles.begin(), profiles.end(), [&](const DockProfile& p) { return p.id == work.id; });
    ASSERT_NE(kept, profiles.end());
    EXPECT_NE(std::find(kept->pinnedPaths.begin(), kept->pinnedPaths.end(), notes), kept->pinnedPaths.end());

    // The folder got its name when the two apps were combined. Taking the title from the menu
    // keeps the test free of that name.
    const std::string title = DockMenus::titles(menu, "Options/Move to Folder")[0];
    ASSERT_TRUE(choose(menu, "Options/Move to Folder/" + title));
    settle();
    EXPECT_EQ(entryCount(notes), 0); // now inside the folder
}

TEST_F(DockSlotMenusTests, keepInDockUnpinsAndTheLockCaughtLateShowsTheNotice) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    startMenus();
    auto& store = DockProfileStore::shared();
    // A second profile is needed for the "Keep in Profile" submenu to exist at all; with
    // "Personal" alone it is left out.
    store.add("Work", "briefcase.fill", ProfileColor::orange, {});
    DockMenu menu = menus->menu(tile(notes));

    // Locked after the menu opened: the profile row checks again and refuses.
    lock(true);
    // The row was enabled when the menu was built, so choose still returns true. The refusal shows
    // up as one notice.
    ASSERT_TRUE(choose(menu, "Options/Keep in Profile/Work"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Layout is locked");
    lock(false);

    // The same menu is used again after unlocking, so a refused row does no harm to the others.
    // The app is pinned, and choosing the checked row takes its entry away.
    ASSERT_TRUE(choose(menu, "Options/Keep in Dock"));
    EXPECT_EQ(entryCount(notes), 0);
}

TEST_F(DockSlotMenusTests, anAppThatAsksToSaveOffersOnlyForceQuitAfterThreeSeconds) {
    const std::string path = resolved("/Applications/Editor.app");
    // A minimal bundle: the property list names the identifier and the executable, whose script is
    // written next with the mode that lets it run.
    write(path + "/Contents/Info.plist",
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>test.Editor"
          "</string><key>CFBundleExecutable</key><string>Editor</string></dict></plist>");
    write(path + "/Contents/MacOS/Editor", asksToSaveScript, 0755);
    setEntries({path});
    startMenus();
    auto app = launch(path);
    ASSERT_TRUE(app);
    // On Linux this file holds the short name of the process. It reads "sleep" once the script has
    // replaced itself, and by then the signal is already being ignored. Quitting earlier could end
    // the shell before its trap is set and spoil the test. The process id stays the same through
    // exec.
    const std::string comm = "/proc/" + std::to_string(app->processIdentifier()) + "/comm";
    ASSERT_TRUE(clock.runUntil([&] { return FileSystem::readFile(comm).valueOr("") == "sleep\n"; }, 5));

    DockMenu menu = menus->menu(tile(path));
    ASSERT_TRUE(choose(menu, "Quit"));
    EXPECT_TRUE(AppQuitter::requestedAt(app->processIdentifier()).has_value());
    // Tests both sides of the limit. After 3.0 seconds both quit rows are still there, and 0.2
    // seconds later "Force Quit" stands alone.
    settle(3.0);
    // The menu is built anew for each look, because the time since the request is judged at that
    // moment and the old menu keeps its rows.
    Titles top = DockMenus::titles(menus->menu(tile(path)));
    EXPECT_EQ(std::vector<std::string>(top.end() - 2, top.end()), (Titles{"Quit", "~Force Quit"}));
    settle(0.2);
    top = DockMenus::titles(menus->menu(tile(path)));
    // The row before the last is now "~Hide Others", which shows that "Quit" is gone and not
    // merely moved.
    EXPECT_EQ(std::vector<std::string>(top.end() - 2, top.end()), (Titles{"~Hide Others", "Force Quit"}));

    // The process ignores the polite signal, so it ends only if this row uses a stronger way.
    ASSERT_TRUE(choose(menus->menu(tile(path)), "Force Quit"));
    EXPECT_TRUE(clock.runUntil([&] { return app->isTerminated(); }, 5));
}

// Both apps have to be running: one to give the command and the other to be hidden by it.
TEST_F(DockSlotMenusTests, hideOthersHidesEveryOtherRegularAppAndBringsThisOneForward) {
    const std::string mail = makeApp("Mail");
    const std::string maps = makeApp("Maps");
    setEntries({mail, maps});
    startMenus();
    auto mailApp = launch(mail);
    auto mapsApp = launch(maps);
    ASSERT_TRUE(mailApp && mapsApp);
    ASSERT_TRUE(choose(menus->menu(tile(mail)), "Hide Others"));
    EXPECT_TRUE(mapsApp->isHidden());
    EXPECT_FALSE(mailApp->isHidden());
    EXPECT_TRUE(mailApp->isActive());
    // The menu of the hidden app is built afresh and now offers "Show" where "Hide" would be, so
    // choosing it also proves that the hidden state was read.
    ASSERT_TRUE(choose(menus->menu(tile(maps)), "Show"));
    EXPECT_FALSE(mapsApp->isHidden());
}

TEST_F(DockSlotMenusTests, widgetRowsChangeTheConfigurationTheMenuWasBuiltFor) {
    startMenus();
    // This local variable hides the fixture's clock for the rest of the test.
    WidgetConfiguration clock = widget(DockWidgetKind::clock);
    // Says that the widget is drawn small, while the configuration below asks for large. The
    // difference brings the explanation at the end of the Size submenu.
    WidgetSizes::shown()[clock.id] = WidgetSize::small;
    clock.size = WidgetSize::large;
    model->updateWidget(clock);
    settle();
    DockMenu menu = menus->widgetMenu(clock);
    EXPECT_EQ(DockMenus::titles(menu, "Size"), (Titles{"Small", "Medium", "Large", "-", "!Shown small to make room"}));

    ASSERT_TRUE(choose(menu, "Style/Analog"));
    // Comes from the same menu as the style row, so the second change is made although the
    // configuration has moved on since the menu was built.
    ASSERT_TRUE(choose(menu, "Size/Medium"));
    settle();
    // Looked up by id in the live list, because the local copy still says large.
    auto changed = std::find_if(model->widgets->begin(), model->widgets->end(),
                                [&](const WidgetConfiguration& c) { return c.id == clock.id; });
    ASSERT_NE(changed, model->widgets->end());
    EXPECT_EQ(changed->size, WidgetSize::medium);
    // Choosing a size must also record when it was chosen.
    EXPECT_TRUE(changed->sizedAt.has_value());

    // In the default mode the row posts a notification and opens nothing itself, so counting the
    // posts is enough to see that it ran once.
    int galleries = 0;
    Subscription observer = NotificationCenter::shared().observe(DockSlotMenus::openWidgetGalleryNotification,
                                                                 [&](const Notification&) { ++galleries; });
    ASSERT_TRUE(choose(menu, "Add Widget…"));
    EXPECT_EQ(galleries, 1);

    WidgetConfiguration customized;
    // Must be set before the row is chosen. The row hands over the configuration it was built for,
    // and comparing ids avoids depending on its other fields.
    model->onCustomizeWidget = [&](const WidgetConfiguration& c) { customized = c; };
    ASSERT_TRUE(choose(menu, "More Options…"));
    EXPECT_EQ(customized.id, clock.id);
}

TEST_F(DockSlotMenusTests, profileRowsSwitchProfilesAndPresetsShowTheirDots) {
    startMenus();
    // Adding a profile does not have to make it the active one; the switch is tested by choosing
    // its row further down.
    auto work = DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::orange, {});
    DockMenu menu = menus->launcherMenu([] {});
    const DockMenuItem* travel = DockMenus::find(menu, "New Profile/Travel…");
    ASSERT_TRUE(travel);
    EXPECT_EQ(travel->image, "circle.fill");
    EXPECT_TRUE(travel->imageColor.has_value());
    // The blank preset has no color to show, unlike the Travel preset above.
    EXPECT_FALSE(DockMenus::find(menu, "New Profile/Blank…")->imageColor.has_value());

    ASSERT_TRUE(choose(menu, "New Profile/Travel…"));
    // Checked before the value is read: a filled outer optional means that the link was called.
    // The preset then comes without the ellipsis of its row, "Travel" and not "Travel…".
    ASSERT_TRUE(drafted.has_value());
    EXPECT_EQ(*drafted, "Travel");
    ASSERT_TRUE(choose(menu, "Work"));
    settle();
    EXPECT_EQ(DockProfileStore::shared().activeID.get(), work.id);
}

TEST_F(DockSlotMenusTests, inMenuModeAddWidgetListsKindsWithFacesAgainButNotPresentOnes) {
    // Set before the start so that the menus are built in this mode.
    defaults->set("widgetAddMode", "menu");
    startMenus();
    // Both kinds are made present first. Weather may be added again and stays in the list, while
    // Notes may not and drops out.
    widget(DockWidgetKind::weather);
    widget(DockWidgetKind::notes);
    Titles kinds = DockMenus::titles(menus->dockMenu(), "Add Widget");
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "Weather"), kinds.end());
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "Notes"), kinds.end());
    EXPECT_EQ(kinds.back(), "Widget Gallery…");
}

TEST_F(DockSlotMenusTests, folderSortAndViewAreSavedOnTheStoredFolder) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    startMenus();
    model->addFinderFolder(home + "/Projects", std::nullopt);
    settle();
    const DizeDoem* folderTile = nullptr;
    for (const auto& i : model->items.get())
        if (i.kind == DizeDoem::Kind::folder)
            folderTile = &i;
    ASSERT_TRUE(folderTile);
    // Copied because the pointer leads into the model's list, which can change once rows are
    // chosen, and the id is needed until the end.
    const DizeDoem tileCopy = *folderTile;
    DockMenu menu = menus->menu(tileCopy);
    EXPECT_EQ(DockMenus::find(menu, "Sort By/Name")->state, DockMenuItemState::on);
    ASSERT_TRUE(choose(menu, "Sort By/Date Modified"));
    // Chosen from the same menu as the sort row. If a row saved the folder as it was when the menu
    // was built, this one would undo the new sort order, and the checks below would notice.
    ASSERT_TRUE(choose(menu, "View As/List"));
    auto stored = model->folders.folder(tileCopy.id);
    // A stored folder need not have a Finder part, so that is checked before its fields are read.
    ASSERT_TRUE(stored && stored->finder());
    EXPECT_EQ(stored->finder()->sort, FinderFolder::Sort::dateModified);
    EXPECT_EQ(stored->finder()->view, FinderFolder::View::list);
    EXPECT_TRUE(stored->finder()->ascending); // only the chosen field changes

    ASSERT_TRUE(choose(menu, "Remove from Dock"));
    settle();
    EXPECT_FALSE(item(tileCopy.id));
}

TEST_F(DockSlotMenusTests, barTogglesWriteTheSettings) {
    // Set before the menu is built, because the row's title names the change it would make: hiding
    // is on, so it offers to turn it off.
    defaults->set("autoHide", true);
    startMenus();
    DockMenu menu = menus->dockMenu();
    EXPECT_EQ(DockMenus::titles(menu)[0], "Turn Hiding Off");
    ASSERT_TRUE(choose(menu, "Turn Hiding Off"));
    EXPECT_FALSE(defaults->boolValue("autoHide"));
    // The rows are chosen one after another from the same menu, each writing its own setting.
    ASSERT_TRUE(choose(menu, "Turn Magnification On"));
    EXPECT_EQ(defaults->string("hoverEffect"), "magnify");
    ASSERT_TRUE(choose(menu, "Lock Layout"));
    EXPECT_TRUE(defaults->boolValue("layoutLocked"));
    ASSERT_TRUE(choose(menu, "Dock Settings…"));
    // This row does two things: it stores which tab to open and then asks the link to show the
    // settings. Both are checked.
    EXPECT_EQ(defaults->string("settingsTab"), "dock");
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(DockSlotMenusTests, positionRowsGoThroughTheGuardAndClearTheFreeAnchor) {
    // Makes the link answer at once in place of the real question, so the position is changed by
    // the time choose returns.
    positionAnswer = DockMode::replace;
    defaults->set("freeAnchorX", 0.5);
    startMenus();
    ASSERT_TRUE(choose(menus->dockMenu(), "Position on Screen/On Left"));
    // Compares the whole list, so asking twice would fail as well.
    ASSERT_EQ(asked, std::vector<DockPosition>{DockPosition::left});
    EXPECT_EQ(DockPositions::current(), DockPosition::left);
    // The stored anchor must be removed and not just set to zero, since the check is whether a
    // value exists.
    EXPECT_FALSE(defaults->object("freeAnchorX").has_value());
    EXPECT_EQ(DockMenus::find(menus->dockMenu(), "Position on Screen/On Left")->state, DockMenuItemState::on);
}

TEST_F(DockSlotMenusTests, rowsOfAMenuWhoseOwnerIsGoneDoNothing) {
    const std::string notes = makeApp("Notes");
    setEntries({notes});
    startMenus();
    DockMenu menu = menus->menu(tile(notes));
    // The menu was built with its own copies of the rows, so it stays usable after its owner is
    // destroyed, as when a menu is still open while the dock shuts down.
    menus.reset();
    // True because the row is present and enabled and its action runs. The action has to notice
    // that the owner is gone, and the entry count of 1 shows that nothing was unpinned.
    EXPECT_TRUE(choose(menu, "Options/Keep in Dock"));
    EXPECT_EQ(entryCount(notes), 1);
}

} // namespace harbex::testing
