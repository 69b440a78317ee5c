/*
 * Checks the rows that DockMenus builds from plain fact structs, with no dock, app or widget
 * running. A test fills a facts struct, a builder such as appMenu or barMenu turns it into a
 * DockMenu, and the result is read back through titles() and find() or by running a row's action.
 * A Recorder supplies the context: it answers whether the layout is locked and collects the
 * requests that rows send, so the outcome of a choice is a list to compare. The lock matters both
 * when a menu is built and again when certain rows are chosen, so tests set it before or between
 * those steps.
 */
#include "Dock/Menus/DockMenus.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;
using Titles = std::vector<std::string>;

namespace {

// Stands in for the dock behind a menu. Requests are kept in the order they arrive, so a test can
// compare the whole list and also catch an extra request.
struct Recorder {
    std::vector<DockMenuRequest> requests;
    bool locked = false;
    // Both callbacks capture this, so the Recorder must outlive every menu built from its context
    // and must not be moved. It also means that a later change of locked is seen by menus that are
    // already built.
    DockMenuContext context() {
        return DockMenuContext{[this](const DockMenuRequest& request) { requests.push_back(request); },
                               [this] { return locked; }};
    }
};

// The base for the app cases: pinned, not running, and with no profiles or folders. Because those
// two lists are empty, Options shows neither "Keep in Profile" nor "Move to Folder" until a test
// fills them. The indicator is a ready-made item handed in with the facts and appears as a row of
// its own.
AppMenuFacts pinnedApp() {
    AppMenuFacts facts;
    facts.id = "/Applications/Notes.app";
    facts.name = "Notes";
    facts.isPinned = true;
    DockMenuItem indicator;
    indicator.title = "Indicator";
    indicator.submenu.push_back(DockMenuItem{.title = "Show Running Indicator"});
    facts.indicatorItem = indicator;
    return facts;
}

// Adds two windows to the pinned app: a focused one with a title, and a minimized one without. The
// empty title is deliberate, since that row has to borrow localizedName, which is why the
// "running" case expects "Groceries" followed by "Notes".
AppMenuFacts runningApp() {
    AppMenuFacts facts = pinnedApp();
    facts.isRunning = true;
    facts.localizedName = "Notes";
    facts.windows = {{"Groceries", true, false}, {"", false, true}};
    return facts;
}

} // namespace

// One table row: the facts to build from, the lock state, and the titles expected at one level of
// the menu. The build lambdas take auto& and are called with a const DockMenuContext, so they can
// pass the context on but not change it.
struct MenuCase {
    const char* name;
    bool locked;
    // Called with the context of the running test, so the menu is built inside the test body and
    // not while the table is being set up.
    std::function<DockMenu(const DockMenuContext&)> build;
    const char* level; // a submenu path, or "" for the top
    Titles titles;
};

class DockMenuContentTests : public ::testing::TestWithParam<MenuCase> {};

// The lock is set before build runs because the builders read it to decide which rows are
// disabled. Setting it afterwards would leave the rows as they were for an unlocked layout.
TEST_P(DockMenuContentTests, holdsTheseRows) {
    const auto& c = GetParam();
    Recorder recorder;
    recorder.locked = c.locked;
    DockMenu menu = c.build(recorder.context());
    EXPECT_EQ(DockMenus::titles(menu, c.level), c.titles);
}

// In the expected titles "-" stands for a separator and a leading "!" for a disabled row. Such
// marks belong to the output of titles(), while find() takes the plain title. The case name
// becomes part of the test name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Menus, DockMenuContentTests,
    ::testing::Values(
        MenuCase{"pinnedNotRunning", false, [](auto& c) { return DockMenus::appMenu(pinnedApp(), c); }, "",
                 {"Options", "Indicator", "-", "Open"}},
        MenuCase{"pinnedOptions", false, [](auto& c) { return DockMenus::appMenu(pinnedApp(), c); }, "Options",
                 {"Keep in Dock", "Show in Finder", "Customize Icon…", "-", "New Folder with “Notes”", "-",
                  "Add Separator After"}},
        MenuCase{"lockedOptions", true, [](auto& c) { return DockMenus::appMenu(pinnedApp(), c); }, "Options",
                 {"!Keep in Dock", "Show in Finder", "Customize Icon…", "-", "!New Folder with “Notes”", "-",
                  "!Add Separator After", "-", "Unlock Layout"}},
        MenuCase{"running", false, [](auto& c) { return DockMenus::appMenu(runningApp(), c); }, "",
                 {"Groceries", "Notes", "-", "Options", "Indicator", "-", "Show All Windows", "Hide", "~Hide Others",
                  "Quit", "~Force Quit"}},
        MenuCase{"runningHiddenAndStuck", false,
                 [](auto& c) {
                     // Three facts change three parts of the menu. Being hidden turns "Hide" into
                     // "Show", being stuck replaces "Quit" and "~Force Quit" with a single "Force
                     // Quit", and having no windows removes the window rows together with the
                     // separator below them.
                     AppMenuFacts facts = runningApp();
                     facts.isHidden = true;
                     facts.isStuck = true;
                     facts.windows.clear();
                     return DockMenus::appMenu(facts, c);
                 },
                 "", {"Options", "Indicator", "-", "Show All Windows", "Show", "~Hide Others", "Force Quit"}},
        MenuCase{"runningNotPinned", false,
                 [](auto& c) {
                     // Without a pin there is no place in the dock to build on, so "New Folder
                     // with “Notes”" and "Add Separator After" are gone, while "Keep in Dock"
                     // stays to offer the pin.
                     AppMenuFacts facts = runningApp();
                     facts.isPinned = false;
                     facts.windows.clear();
                     return DockMenus::appMenu(facts, c);
                 },
                 // The trailing separator stays in the data; the shown rows drop it.
                 "Options", {"Keep in Dock", "Show in Finder", "Customize Icon…", "-"}},
        MenuCase{"runningNotPinnedTop", false,
                 [](auto& c) {
                     // The same facts seen from the top level: losing the pin alters the Options
                     // submenu but none of the rows beside it.
                     AppMenuFacts facts = runningApp();
                     facts.isPinned = false;
                     facts.windows.clear();
                     return DockMenus::appMenu(facts, c);
                 },
                 "", {"Options", "Indicator", "-", "Show All Windows", "Hide", "~Hide Others", "Quit", "~Force Quit"}},
        MenuCase{"finder", false,
                 [](auto& c) {
                     // The id marks this app as the Finder. Although isRunning is set, the menu
                     // ends at "~Hide Others", with no quit rows at all.
                     AppMenuFacts facts = runningApp();
                     facts.id = DockMenus::finderPath;
                     facts.name = "Finder";
                     facts.windows.clear();
                     facts.profiles = {{"a", "Work"}, {"b", "Home"}};
                     facts.appFolders = {{"F1", "Tools"}};
                     return DockMenus::appMenu(facts, c);
                 },
                 "", {"Options", "Indicator", "-", "Show All Windows", "Hide", "~Hide Others"}},
        MenuCase{"finderOptions", false,
                 [](auto& c) {
                     // The name is still "Notes" here, which shows that the id alone selects the
                     // Finder's rows. Profiles and folders are filled in on purpose: the submenus
                     // they would bring for another app must stay away, as must "Keep in Dock".
                     AppMenuFacts facts = runningApp();
                     facts.id = DockMenus::finderPath;
                     facts.profiles = {{"a", "Work"}, {"b", "Home"}};
                     facts.appFolders = {{"F1", "Tools"}};
                     return DockMenus::appMenu(facts, c);
                 },
                 "Options", {"Show in Finder", "Customize Icon…", "-", "Add Separator After"}},
        MenuCase{"profilesAndFolders", true,
                 [](auto& c) {
                     // Filled lists bring in "Keep in Profile" and "Move to Folder". The lock does
                     // not disable these two submenu titles, although it disables the plain rows
                     // that edit the layout around them.
                     AppMenuFacts facts = pinnedApp();
                     facts.profiles = {{"a", "Work", "", true}, {"b", "Home"}};
                     facts.appFolders = {{"F1", "Tools", "", true}, {"F2", "Games"}};
                     return DockMenus::appMenu(facts, c);
                 },
                 "Options", {"!Keep in Dock", "Keep in Profile", "Show in Finder", "Customize Icon…", "-",
                             "!New Folder with “Notes”", "Move to Folder", "-", "!Add Separator After", "-",
                             "Unlock Layout"}},
        MenuCase{"trash", false, [](auto& c) { return DockMenus::trashMenu(c); }, "", {"Open", "-", "Empty Trash"}},
        MenuCase{"finderFolder", false,
                 [](auto& c) { return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .path = "/Users/me/Downloads"}, c); },
                 "", {"Open", "Open in Finder", "-", "Sort By", "View As", "-", "Remove from Dock"}},
        MenuCase{"keptFileLocked", true,
                 [](auto& c) { return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .isFile = true, .path = "/a.pdf"}, c); },
                 "", {"Open", "Show in Finder", "-", "!Remove from Dock", "Unlock Layout"}},
        MenuCase{"unavailableFolder", false,
                 [](auto& c) {
                     // An unavailable folder gets a disabled line with the reason, here built from
                     // the location and the volume name, and "Locate…" in place of the Finder,
                     // sort and view rows.
                     return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .unavailable = true,
                                                                  .location = FolderLocation::diskMissing,
                                                                  .volumeName = "Backup"},
                                                  c);
                 },
                 "", {"Open", "!“Backup” isn't connected", "Locate…", "-", "Remove from Dock"}},
        MenuCase{"appsFolderLocked", true,
                 [](auto& c) { return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .holdsApps = true}, c); },
                 "", {"Open", "-", "!Ungroup", "-", "!Remove from Dock", "Unlock Layout"}},
        MenuCase{"goneFolder", false,
                 [](auto& c) { return DockMenus::folderMenu(FolderMenuFacts{.exists = false}, c); }, "", {}},
        MenuCase{"aiUsageWidget", false,
                 [](auto& c) { return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "aiUsage"}, c); }, "",
                 {"Share as Image…", "-", "Size", "-", "Add Widget…", "Replace With", "Remove Widget", "-", "More Options…"}},
        MenuCase{"searchWidgetLocked", true,
                 [](auto& c) { return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "search"}, c); }, "",
                 {"-", "!Add Widget…", "Replace With", "!Remove Widget", "-", "More Options…", "Unlock Layout"}},
        MenuCase{"clockStyleDefaultsToDigital", false,
                 [](auto& c) { return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "clock"}, c); }, "Style",
                 {"Digital", "Analog", "Time Only", "Timer", "Pomodoro"}},
        MenuCase{"sizeShownSmaller", true,
                 [](auto& c) {
                     // The configured size is large but the widget is drawn small, and that
                     // difference adds the separator and the explanation at the end. The
                     // explanation is disabled in any case, while the three sizes are disabled
                     // here because of the lock.
                     return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "notes", .size = "large", .shownSize = "small"}, c);
                 },
                 "Size", {"!Small", "!Medium", "!Large", "-", "!Shown small to make room"}},
        MenuCase{"addWidgetMenuMode", false,
                 [](auto& c) {
                     // With galleryMode off the row is the submenu "Add Widget", without the
                     // ellipsis that the gallery row has. It lists the addable kinds and still
                     // ends with a way into the gallery.
                     return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "notes", .galleryMode = false,
                                                                  .addable = {{"weather", "Weather", "cloud.sun"}}},
                                                  c);
                 },
                 "Add Widget", {"Weather", "-", "Widget Gallery…"}},
        MenuCase{"separator", true, [](auto& c) { return DockMenus::separatorMenu("separator:1", c); }, "",
                 {"!Remove Separator", "-", "Arrange Dock…"}},
        MenuCase{"launcher", false, [](auto& c) { return DockMenus::launcherMenu(false, {}, c); }, "",
                 {"Open Tilegrove", "Show Applications Folder", "-", "Remove from Dock"}},
        MenuCase{"launcherWithProfiles", true,
                 [](auto& c) { return DockMenus::launcherMenu(true, {{"a", "Work", "", false, true}, {"b", "Home"}}, c); }, "",
                 {"Work", "Home", "Edit “Work”…", "New Profile", "-", "Open Tilegrove", "Show Applications Folder", "-",
                  "!Remove from Dock"}},
        MenuCase{"bar", false, [](auto& c) { return DockMenus::barMenu(BarMenuFacts{}, c); }, "",
                 {"Turn Hiding On", "Turn Magnification On", "-", "Dock Mode", "Position on Screen", "-", "Add Widget…",
                  "Add Folder…", "-", "Lock Layout", "-", "Dock Settings…", "Quit"}},
        MenuCase{"barLockedWithRedoOnly", true,
                 [](auto& c) {
                     // Undo and redo appear as a pair once either is possible. Here that is redo
                     // alone, so "!Undo" is shown disabled under its plain title. Redo stays
                     // enabled under the lock, and "Lock Layout" keeps its title.
                     return DockMenus::barMenu(BarMenuFacts{.autoHide = true, .magnify = true, .redoTitle = "Redo Move",
                                                            .canRedo = true},
                                               c);
                 },
                 "", {"Turn Hiding Off", "Turn Magnification Off", "-", "Dock Mode", "Position on Screen", "-",
                      "!Add Widget…", "!Add Folder…", "-", "!Undo", "Redo Move", "Lock Layout", "-", "Dock Settings…",
                      "Quit"}},
        MenuCase{"positionsBesideMacDock", false,
                 [](auto& c) {
                     // Beside the macOS Dock the five fixed places are disabled and "Beside macOS
                     // Dock" is open. The next case has default facts apart from the position and
                     // expects the reverse.
                     return DockMenus::barMenu(BarMenuFacts{.dockMode = "alongside", .moveBesideMacDock = true}, c);
                 },
                 "Position on Screen", {"!On Left", "!On Bottom", "!On Right", "!On Top", "!In Center", "-",
                                        "Beside macOS Dock", "Free Position"}},
        MenuCase{"besideMacDockNeverWhenReplacing", false,
                 [](auto& c) { return DockMenus::barMenu(BarMenuFacts{.plainPosition = "bottom"}, c); }, "Position on Screen",
                 {"On Left", "On Bottom", "On Right", "On Top", "In Center", "-", "!Beside macOS Dock", "Free Position"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fifteen windows go in and twelve rows come out, at indexes 0 to 11, so index 12 has to be the
// separator. The second half covers a list of one.
TEST(DockMenusTests, windowRowsStopAtTwelveAndMarkTheFocusedOne) {
    Recorder recorder;
    AppMenuFacts facts = runningApp();
    facts.windows.clear();
    // Focus and minimizing are put on different windows, 3 and 4, so that the check mark and the
    // filled diamond are tested apart from each other.
    for (int i = 0; i < 15; ++i)
        facts.windows.push_back({"Note " + std::to_string(i), i == 3, i == 4});
    DockMenu menu = DockMenus::appMenu(facts, recorder.context());
    ASSERT_EQ(menu[12].isSeparator, true);
    EXPECT_EQ(menu[11].title, "Note 11");
    EXPECT_EQ(menu[3].state, DockMenuItemState::on);
    EXPECT_EQ(menu[0].state, DockMenuItemState::off);
    EXPECT_EQ(menu[4].image, "diamond.fill");
    EXPECT_EQ(menu[0].image, "diamond");

    // With neither a window title nor a localized name the row falls back to "Window", not to
    // facts.name, which is still "Notes".
    facts.windows = {{"", true, false}};
    facts.localizedName.reset();
    DockMenu single = DockMenus::appMenu(facts, recorder.context());
    EXPECT_EQ(single[0].title, "Window");
    EXPECT_EQ(single[0].state, DockMenuItemState::off) << "one window needs no check mark";
}

// Check marks are not part of what titles() returns in the tables above, so they are read here
// from the state of each row.
TEST(DockMenusTests, checkMarksFollowTheFacts) {
    Recorder recorder;
    AppMenuFacts facts = pinnedApp();
    // The fourth value says that the app is kept in that profile, and it alone decides the mark:
    // Work is on and Home is off.
    facts.profiles = {{"a", "Work", "", true}, {"b", "Home"}};
    DockMenu menu = DockMenus::appMenu(facts, recorder.context());
    EXPECT_EQ(DockMenus::find(menu, "Options/Keep in Dock")->state, DockMenuItemState::on);
    EXPECT_EQ(DockMenus::find(menu, "Options/Keep in Profile/Work")->state, DockMenuItemState::on);
    EXPECT_EQ(DockMenus::find(menu, "Options/Keep in Profile/Home")->state, DockMenuItemState::off);

    DockMenu folder =
        DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .sort = "size", .view = "list"}, recorder.context());
    EXPECT_EQ(DockMenus::find(folder, "Sort By/Size")->state, DockMenuItemState::on);
    EXPECT_EQ(DockMenus::find(folder, "View As/List")->state, DockMenuItemState::on);
    EXPECT_EQ(DockMenus::find(folder, "View As/Grid")->state, DockMenuItemState::off);

    // A dock mode the menu does not know counts as replacing the macOS Dock, so one mode is still
    // checked when the stored value is strange.
    DockMenu bar = DockMenus::barMenu(BarMenuFacts{.dockMode = "somethingElse"}, recorder.context());
    EXPECT_EQ(DockMenus::find(bar, "Dock Mode/Replace macOS Dock")->state, DockMenuItemState::on);
}

// Running a row's action must send one request with the right arguments. The requests are compared
// as a list, so their order follows the four calls.
TEST(DockMenusTests, chosenRowsSendTheirRequests) {
    Recorder recorder;
    AppMenuFacts facts = runningApp();
    facts.appFolders = {{"AB12", "Tools"}};
    DockMenu menu = DockMenus::appMenu(facts, recorder.context());
    DockMenus::find(menu, "Options/Keep in Dock")->action();
    DockMenus::find(menu, "Options/Move to Folder/Tools")->action();
    DockMenus::find(menu, "Groceries")->action();
    DockMenus::find(menu, "Quit")->action();
    // "Keep in Dock" sends the opposite of the current state, hence "false" for a pinned app. The
    // folder id gets the prefix "folder:", so "AB12" becomes "folder:AB12". A window is named by
    // its index in facts.windows, so "Groceries" sends "0".
    EXPECT_EQ(recorder.requests, (std::vector<DockMenuRequest>{{DockMenuOperation::setPinned, {facts.id, "false"}},
                                                               {DockMenuOperation::combine, {facts.id, "folder:AB12"}},
                                                               {DockMenuOperation::activateWindow, {"0"}},
                                                               {DockMenuOperation::quit, {facts.id}}}));
}

// Both menus are built unlocked, so their rows are enabled and the lock has to be caught by the
// action itself.
TEST(DockMenusTests, rowsThatCheckTheLockAgainShowTheNoticeOnceLocked) {
    Recorder recorder;
    AppMenuFacts facts = pinnedApp();
    facts.profiles = {{"a", "Work"}, {"b", "Home"}};
    DockMenu menu = DockMenus::appMenu(facts, recorder.context());
    DockMenu launcher = DockMenus::launcherMenu(false, {}, recorder.context());
    recorder.locked = true; // locked while the menus were open
    DockMenus::find(menu, "Options/Keep in Profile/Home")->action();
    DockMenus::find(launcher, "Remove from Dock")->action();
    // Exactly two notices and nothing else: the requests to keep the app and to remove the
    // launcher must not be sent beside them.
    EXPECT_EQ(recorder.requests, (std::vector<DockMenuRequest>{{DockMenuOperation::lockedNotice, {}},
                                                               {DockMenuOperation::lockedNotice, {}}}));
}

// Shortcuts are single digits counted from 1, so index 0 gets "1" and index 8 gets "9". Index 9
// would need two digits and gets an empty string.
TEST(DockMenusTests, tenthProfileHasNoKeyEquivalent) {
    Recorder recorder;
    std::vector<DockMenuProfile> profiles;
    for (int i = 0; i < 10; ++i)
        profiles.push_back({std::to_string(i), "P" + std::to_string(i), "", false, i == 0});
    DockMenu menu;
    // Profile rows are appended first, which is why their indexes in an empty menu match those of
    // the profiles vector.
    DockMenus::addProfileItems(menu, profiles, recorder.context());
    EXPECT_EQ(menu[0].keyEquivalent, "1");
    EXPECT_EQ(menu[8].keyEquivalent, "9");
    EXPECT_EQ(menu[9].keyEquivalent, "");
    EXPECT_EQ(DockMenus::titles(menu, "New Profile"),
              (Titles{"Work…", "Fun…", "Productivity…", "Creative…", "Study…", "Social…", "Travel…", "Blank…"}));
}
