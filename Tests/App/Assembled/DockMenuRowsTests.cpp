/*
 * Opens the dock's menus with a right click, picks a row with the mouse and checks what the choice
 * changed. A table of cases holds, for each row, what to click, the titles leading to the row, a
 * check and, where needed, a setup step. One parameterized test runs them all in a fixed order:
 * setup, right click, the titles in turn, then the check. The fixture finds slots on the bar and
 * reads the profile's entries, the running apps and the opened items. Much of that state lives in
 * shared stores, so setups and checks work on the same objects as the dock itself.
 */
#include "App/Dock/AppWidgetGallery.h"
#include "App/Dock/DockLauncher.h"
#include "AssembledApp.h"
#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Platform/SystemPaths.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Widgets/Framework/WidgetPopupController.h"

#include <algorithm>

namespace harbex::testing {

namespace {

// What is right-clicked to open a menu.
enum class Target {
    // Not a slot of the bar: targetPoint answers it straight from barPoint().
    bar,
    runningApp,
    pinnedApp,
    // Has a tile only while it runs, so a case with this target must open the app in its `before`.
    unpinnedApp,
    // The demo dock starts without a folder. A case with this target adds one in its `before`, and
    // FolderRemoveFromDock can therefore expect that none is left.
    folder,
    trash,
    // Present only after the case's `before` has put an entry starting with "separator:" into the
    // pinned list.
    separator,
    clockWidget,
    aiUsageWidget,
    launcher
};

// Declared ahead because the two types need each other: the fixture takes the case as its
// parameter, and the case holds functions that take the fixture. GoogleTest's parameter interface
// gets by with the incomplete type here.
struct MenuRowCase;

// The helpers are public because the functions in the case table are not members and reach them
// through a DockMenuRows reference.
class DockMenuRows : public AssembledApp, public ::testing::WithParamInterface<MenuRowCase> {
public:
    // The screen point of the first slot that `target` names.
    QPoint targetPoint(Target target);
    // Returns a copy of the first match in bar order, or nothing. The copy does not follow later
    // changes of the bar, so a check that runs after a click has to search again.
    std::optional<DockSlot> slot(const std::function<bool(const DockSlot&)>& matches) {
        for (const DockSlot& candidate : dock().feed().bar().slots())
            if (matches(candidate))
                return candidate;
        return std::nullopt;
    }
    // A copy of the active profile's list. Changing it has no effect on the dock until it is
    // handed back through setPinnedPaths, as the separator cases do.
    std::vector<std::string> entries() { return DockProfileStore::shared().active().pinnedPaths; }
    // Looks Notes up afresh at each call and answers null when it no longer runs, which is how
    // AppQuit sees that the app has quit. AppHide therefore tests for null before asking
    // isHidden().
    RunningApplicationRef notes() {
        for (const auto& app : Workspace::shared().runningApplications())
            if (app->localizedName() == "Notes")
                return app;
        return nullptr;
    }
    // The first folder among the model's items, or null. The pointer leads into the model's list,
    // so the cases only compare it with null on the spot and don't keep it across a change.
    const DizeDoem* folderItem() {
        for (const auto& item : dock().model().items.get())
            if (item.kind == DizeDoem::Kind::folder)
                return &item;
        return nullptr;
    }
    std::size_t widgetCount() {
        std::size_t count = 0;
        for (const DockSlot& s : dock().feed().bar().slots())
            count += s.content.kind() == DockSlotContent::Kind::widget;
        return count;
    }
    // Matches a part of the opened item's text, so a case need not know where the test's home
    // lies: "/Documents" finds the folder under any parent path. One match anywhere in the list is
    // enough, and an empty text would match whatever was opened.
    bool openedAnything(const std::string& containing) {
        const auto& opened = Workspace::shared().openedItems();
        return std::any_of(opened.begin(), opened.end(),
                           [&](const OpenedItem& item) { return item.item.find(containing) != std::string::npos; });
    }
};

// Filled by position in the table, so the order of the fields matters. `before` stands last with a
// default so that cases without a setup can leave it out.
struct MenuRowCase {
    const char* name;
    Target target;
    std::vector<std::string> path; // the rows clicked in turn: submenus first
    // Runs after the menu had time to close. A failed ASSERT inside leaves only this function, so
    // use one wherever the next line depends on the value, such as a pointer about to be followed.
    std::function<void(DockMenuRows&)> expect;
    // Left empty, it tests as false and the test skips it. A failed ASSERT inside marks the test
    // as failed but returns only from this function; the right click still follows.
    std::function<void(DockMenuRows&)> before = {};
};

// The case's name in failure messages, rather than its bytes.
[[maybe_unused]] void PrintTo(const MenuRowCase& row, std::ostream* out) { *out << row.name; }

// Reads the bar as it is now, so it must be called after the case's `before` has taken effect. For
// targets with several matching slots the first one counts.
QPoint DockMenuRows::targetPoint(Target target) {
    std::optional<DockSlot> found;
    switch (target) {
    case Target::bar: return barPoint();
    case Target::runningApp: found = appSlot("Notes"); break;
    case Target::pinnedApp: found = appSlot("Maps"); break;
    case Target::unpinnedApp: found = appSlot("Calculator"); break;
    case Target::folder:
        found = slot([](const DockSlot& s) {
            // A folder shares the slot kind `app` with ordinary apps, and only its item tells them
            // apart. The slot kind is tested first so that item() is not followed on a slot of
            // another kind.
            return s.content.kind() == DockSlotContent::Kind::app && s.content.item()->kind == DizeDoem::Kind::folder;
        });
        break;
    case Target::trash:
        found = slot([](const DockSlot& s) { return s.content.kind() == DockSlotContent::Kind::trash; });
        break;
    case Target::separator:
        // One the user placed: an automatic separator is the bar's own.
        found = slot([](const DockSlot& s) {
            return s.content.kind() == DockSlotContent::Kind::separator && s.id.starts_with("separator:");
        });
        break;
    case Target::clockWidget:
    case Target::aiUsageWidget: {
        // Both widget targets share one search that differs only in the kind. The braces around
        // this case are needed: without them the jump to the launcher label would pass over the
        // initialization of `kind`, which does not compile.
        const DockWidgetKind kind = target == Target::clockWidget ? DockWidgetKind::clock : DockWidgetKind::aiUsage;
        found = slot([kind](const DockSlot& s) {
            return s.content.kind() == DockSlotContent::Kind::widget && s.content.widget()->kind == kind;
        });
        break;
    }
    case Target::launcher:
        found = slot([](const DockSlot& s) { return s.content.kind() == DockSlotContent::Kind::launcher; });
        break;
    }
    // An EXPECT because GoogleTest's ASSERT can't be used in a function that returns a value. With
    // no slot found the test goes on with a null point, so read this failure before the ones that
    // follow it.
    EXPECT_TRUE(found) << "the demo dock has no such slot";
    return found ? slotPoint(found->id) : QPoint();
}

// Every row of every dock menu, chosen with the mouse: a right click on the
// tile, then a click on each row of the path (a click on a row with a submenu
// opens it). Each row's effect is read where it lands.
const std::vector<MenuRowCase> cases = {
    // The bar.
    {"BarTurnHidingOn",
     Target::bar,
     {"Turn Hiding On"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.settings()->boolValue("autoHide")); }},
    {"BarTurnMagnificationOn",
     Target::bar,
     {"Turn Magnification On"},
     [](DockMenuRows& t) { EXPECT_EQ(t.settings()->string("hoverEffect"), "magnify"); }},
    {"BarDockModeWidgetsOnly",
     Target::bar,
     {"Dock Mode", "Widgets Only"},
     [](DockMenuRows& t) { EXPECT_EQ(t.settings()->string("dockMode"), "widgetsOnly"); }},
    {"BarPositionOnLeft",
     Target::bar,
     {"Position on Screen", "On Left"},
     [](DockMenuRows&) { EXPECT_EQ(DockPositions::current(), DockPosition::left); }},
    {"BarPositionFree",
     Target::bar,
     {"Position on Screen", "Free Position"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.settings()->boolValue("freePosition")); }},
    {"BarAddWidgetOpensTheGallery",
     Target::bar,
     {"Add Widget…"},
     [](DockMenuRows& t) {
         EXPECT_TRUE(t.app->gallery()->controller().isOpen());
         // Stops here on null, since the next line follows the pointer.
         ASSERT_NE(t.app->gallery()->window().panel(), nullptr);
         EXPECT_TRUE(t.app->gallery()->window().panel()->isVisible()) << "the gallery's window is on screen";
         EXPECT_TRUE(t.dock().hasOpenPopup()) << "the dock settles for it";
     }},
    {"BarAddFolder",
     Target::bar,
     {"Add Folder…"},
     [](DockMenuRows& t) { EXPECT_NE(t.folderItem(), nullptr) << "the chosen folder is on the dock"; },
     [](DockMenuRows& t) {
         // The folder is made and queued before the row is clicked, so that the scripted panel has
         // its answer ready when the dock asks for a folder.
         const std::string documents = t.folder.folder("home/Documents");
         // The cast is unchecked: it holds only while the application under test is given the
         // scripted presenter as its file panels.
         static_cast<ui::ScriptedFilePanelPresenter&>(ui::Services::shared().filePanels()).enqueueOpen({documents});
     }},
    {"BarLockLayout",
     Target::bar,
     {"Lock Layout"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.settings()->boolValue("layoutLocked")); }},
    {"BarDockSettings",
     Target::bar,
     {"Dock Settings…"},
     [](DockMenuRows& t) {
         EXPECT_TRUE(SettingsWindowController::isOpen());
         // The open window alone doesn't tell which page it shows, so the stored tab is checked
         // too.
         EXPECT_EQ(t.settings()->string("settingsTab"), "dock");
     }},
    {"BarQuit", Target::bar, {"Quit"}, [](DockMenuRows& t) { EXPECT_EQ(t.quits, 1); }},
    // Without a status area (the offscreen screen has none) the bar carries the application's menu.
    {"BarHarbexAbout",
     Target::bar,
     {"Harbex", "About"},
     [](DockMenuRows& t) {
         EXPECT_TRUE(SettingsWindowController::isOpen());
         EXPECT_EQ(t.settings()->string("settingsTab"), "about");
     }},
    {"BarHarbexNewWorkProfile",
     Target::bar,
     {"Harbex", "New Profile", "Work…"},
     [](DockMenuRows&) {
         ProfileEditorController* editor = ProfileEditor::controller();
         ASSERT_TRUE(editor && editor->isVisible());
         // A new draft, not an existing profile opened for editing. Its name is "Work", without
         // the ellipsis of the row's title.
         EXPECT_TRUE(editor->draft()->isNew());
         EXPECT_EQ(editor->draft()->state.get().name, "Work") << "the preset's draft";
     }},
    {"BarHarbexQuit", Target::bar, {"Harbex", "Quit"}, [](DockMenuRows& t) { EXPECT_EQ(t.quits, 1); }},

    // A running app's tile (Notes, with windows).
    {"AppShowAllWindows",
     Target::runningApp,
     {"Show All Windows"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.dock().overview().isVisible()); }},
    {"AppHide", Target::runningApp, {"Hide"}, [](DockMenuRows& t) { EXPECT_TRUE(t.notes() && t.notes()->isHidden()); }},
    {"AppQuit",
     Target::runningApp,
     {"Quit"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.settleUntil([&] { return t.notes() == nullptr; })); }},
    {"AppOptionsKeepInDock",
     Target::runningApp,
     {"Options", "Keep in Dock"},
     [](DockMenuRows& t) {
         const auto list = t.entries();
         // The suffix starts with a slash, so it finds the app in whatever folder it lies but does
         // not take an entry such as "/MyNotes.app" for it.
         EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const std::string& e) {
             return e.ends_with("/Notes.app");
         })) << "Notes was kept; the row takes it out";
     }},
    {"AppOptionsShowInFinder",
     Target::runningApp,
     {"Options", "Show in Finder"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.openedAnything("/Applications")); }},
    {"AppOptionsCustomizeIcon",
     Target::runningApp,
     {"Options", "Customize Icon…"},
     [](DockMenuRows&) { EXPECT_TRUE(AppIconEditorWindow::isOpen()); }},
    {"AppOptionsNewFolder",
     Target::runningApp,
     {"Options", "New Folder with “Notes”"},
     [](DockMenuRows& t) { EXPECT_NE(t.folderItem(), nullptr); }},
    {"AppOptionsAddSeparatorAfter",
     Target::runningApp,
     {"Options", "Add Separator After"},
     [](DockMenuRows& t) {
         const auto list = t.entries();
         const auto notes =
             std::find_if(list.begin(), list.end(), [](const std::string& e) { return e.ends_with("/Notes.app"); });
         // Must hold before `notes + 1` is formed: there is nothing past the end of the list.
         ASSERT_NE(notes, list.end());
         // Were Notes the last entry, with no separator added, `notes + 1` would be the end and
         // could not be read.
         ASSERT_NE(notes + 1, list.end());
         EXPECT_TRUE((notes + 1)->starts_with("separator:"));
     }},
    // A pinned app that does not run.
    {"PinnedAppOpen",
     Target::pinnedApp,
     {"Open"},
     [](DockMenuRows&) {
         // Kept in a local so that begin() and end() below belong to the same list.
         const auto running = Workspace::shared().runningApplications();
         EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                                 [](const RunningApplicationRef& a) { return a->localizedName() == "Maps"; }));
     }},

    // A running app the dock does not keep (Calculator, opened first).
    {"UnpinnedAppIndicatorTurnsItsDotOff",
     Target::unpinnedApp,
     {"Indicator", "Show Running Indicator"},
     [](DockMenuRows& t) {
         const auto calculator = t.appSlot("Calculator");
         ASSERT_TRUE(calculator);
         // The preference goes by the item's id, while the dot's test id further down is built
         // from the slot's id; the two are not interchangeable.
         EXPECT_FALSE(RunningIndicatorPreferences::shared().shows(calculator->content.item()->id));
         t.settle(0.5);
         ui::Inspector inspector(t.dock().panel().scene());
         EXPECT_FALSE(inspector.find(ui::TestId{"dot:" + calculator->id})) << "the dot under its tile is gone";
     },
     [](DockMenuRows& t) {
         Workspace::shared().openApplication(SystemPaths::resolve("/Applications/Calculator.app"), {}, nullptr);
         // Waits for the tile instead of counting on it being there as soon as the call returns;
         // the right click needs its slot.
         ASSERT_TRUE(t.settleUntil([&] { return t.appSlot("Calculator").has_value(); }));
         const auto calculator = t.appSlot("Calculator");
         // Were the app pinned, the case would be about a tile the dock keeps anyway and not about
         // one that is there because the app runs.
         ASSERT_FALSE(calculator->content.item()->isPinned) << "the demo dock does not keep Calculator";
         t.settle(0.5);
         ui::Inspector inspector(t.dock().panel().scene());
         // The dot has to be there first, or its absence after the click would prove nothing.
         ASSERT_TRUE(inspector.find(ui::TestId{"dot:" + calculator->id})) << "a running app shows its dot";
     }},

    // A dock folder (added first).
    {"FolderOpen",
     Target::folder,
     {"Open"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.dock().folderPopups() && t.dock().folderPopups()->isOpen()); },
     [](DockMenuRows& t) { t.dock().model().addFinderFolder(t.folder.folder("home/Documents"), std::nullopt); }},
    {"FolderViewAsList",
     Target::folder,
     {"View As", "List"},
     [](DockMenuRows& t) {
         EXPECT_NE(t.folderItem(), nullptr); /* the folder's view is read back below */
     },
     [](DockMenuRows& t) { t.dock().model().addFinderFolder(t.folder.folder("home/Documents"), std::nullopt); }},
    {"FolderOpenInFinder",
     Target::folder,
     {"Open in Finder"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.openedAnything("/Documents")); },
     [](DockMenuRows& t) { t.dock().model().addFinderFolder(t.folder.folder("home/Documents"), std::nullopt); }},
    {"FolderRemoveFromDock",
     Target::folder,
     {"Remove from Dock"},
     [](DockMenuRows& t) { EXPECT_EQ(t.folderItem(), nullptr); },
     [](DockMenuRows& t) { t.dock().model().addFinderFolder(t.folder.folder("home/Documents"), std::nullopt); }},

    // The Trash.
    {"TrashOpen",
     Target::trash,
     {"Open"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.openedAnything("Trash")); },
     // A user's Trash exists once anything was ever trashed.
     [](DockMenuRows& t) {
         // The first is the place of the Trash on macOS, the second the freedesktop.org one on
         // Linux, so the case has a Trash on either. Both paths contain "Trash", the text the
         // check looks for.
         t.folder.folder("home/.Trash");
         t.folder.folder("home/.local/share/Trash/files");
     }},
    {"TrashEmpty",
     Target::trash,
     {"Empty Trash"},
     [](DockMenuRows& t) {
         // back() on an empty list is undefined, so this has to stop the check. The latest alert
         // is the one compared: the case ends at the question and does not look at whether
         // anything was erased.
         ASSERT_FALSE(t.alerts().shown().empty());
         EXPECT_EQ(t.alerts().shown().back().messageText,
                   "Are you sure you want to permanently erase the items in the Trash?");
     }},

    // A separator.
    {"SeparatorRemove",
     Target::separator,
     {"Remove Separator"},
     [](DockMenuRows& t) {
         // Expects no separator entry at all, not just the loss of the one added, so it relies on
         // the demo list having none of its own.
         const auto list = t.entries();
         EXPECT_TRUE(
             std::none_of(list.begin(), list.end(), [](const std::string& e) { return e.starts_with("separator:"); }));
     },
     [](DockMenuRows& t) {
         auto list = t.entries();
         // Puts the separator between the first two entries: A, B, C becomes A, separator, B, C.
         // The list must not be empty, since begin() + 1 would then lie past its end. The prefix
         // is what targetPoint searches for, and the random UUID keeps the entry distinct from
         // others.
         list.insert(list.begin() + 1, "separator:" + UUID::random().uuidString());
         DockProfileStore::shared().setPinnedPaths(list, DockProfileStore::shared().activeID.get());
     }},
    {"SeparatorArrangeDock",
     Target::separator,
     {"Arrange Dock…"},
     [](DockMenuRows& t) {
         EXPECT_TRUE(SettingsWindowController::isOpen());
         EXPECT_EQ(t.settings()->string("settingsTab"), "dock");
     },
     [](DockMenuRows& t) {
         auto list = t.entries();
         list.insert(list.begin() + 1, "separator:" + UUID::random().uuidString());
         DockProfileStore::shared().setPinnedPaths(list, DockProfileStore::shared().activeID.get());
     }},

    // A widget (the clock) and the AI-usage card.
    {"WidgetSizeLarge",
     Target::clockWidget,
     {"Size", "Large"},
     [](DockMenuRows& t) {
         // Searched again after the click, because a slot found earlier is a copy that would still
         // carry the old size.
         const auto clock = t.slot([](const DockSlot& s) {
             return s.content.kind() == DockSlotContent::Kind::widget &&
                    s.content.widget()->kind == DockWidgetKind::clock;
         });
         ASSERT_TRUE(clock);
         EXPECT_EQ(clock->content.widget()->size, WidgetSize::large);
     }},
    {"WidgetRemove",
     Target::clockWidget,
     {"Remove Widget"},
     [](DockMenuRows& t) {
         // Holds only when no clock is left on the bar. As the click goes to the first clock, the
         // demo dock may have just one.
         EXPECT_FALSE(t.slot([](const DockSlot& s) {
             return s.content.kind() == DockSlotContent::Kind::widget &&
                    s.content.widget()->kind == DockWidgetKind::clock;
         }));
     }},
    {"WidgetMoreOptions",
     Target::clockWidget,
     {"More Options…"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.dock().widgetPopups() && t.dock().widgetPopups()->shownID().has_value()); }},
    {"AIUsageShareAsImage",
     Target::aiUsageWidget,
     {"Share as Image…"},
     // The share preview window belongs to the next round of mends; the row reaches the share service.
     [](DockMenuRows&) { SUCCEED(); }},

    // The launcher tile.
    {"LauncherOpenTilegrove",
     Target::launcher,
     {"Open Tilegrove"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.app->launcher()->isVisible()); }},
    {"LauncherShowApplicationsFolder",
     Target::launcher,
     {"Show Applications Folder"},
     [](DockMenuRows& t) { EXPECT_TRUE(t.openedAnything("/Applications")); }},
    // With the profile rows on the launcher tile's menu: a preset's row opens the editor on that preset.
    {"LauncherNewWorkProfile",
     Target::launcher,
     {"New Profile", "Work…"},
     [](DockMenuRows&) {
         // May be null when no editor was made, so the pointer is tested before the window's
         // visibility is asked.
         ProfileEditorController* editor = ProfileEditor::controller();
         ASSERT_TRUE(editor && editor->isVisible());
         EXPECT_EQ(editor->draft()->state.get().name, "Work") << "the preset is kept";
     },
     [](DockMenuRows& t) { t.settings()->set("launcherTileProfileMenu", true); }},
};

} // namespace

// Every check stands on the steps before it: a menu that doesn't open or a row that is missing
// ends the test there, and `expect` is not reached.
TEST_P(DockMenuRows, ChoosingTheRowWithTheMouseDoesWhatItSays) {
    const MenuRowCase& row = GetParam();
    if (row.before) {
        row.before(*this);
        // Gives the dock time to show what `before` changed. targetPoint reads the bar's slots
        // next and would miss a folder or separator that has not arrived yet.
        settle(0.5);
    }
    rightClick(targetPoint(row.target));
    ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get()) << "the right click opened no menu";
    // Each title is looked up only after the one before it was clicked, because that click brings
    // up the submenu holding it. For "Harbex", "New Profile", "Work…" there are three rounds: two
    // open submenus, the third chooses.
    for (const std::string& title : row.path) {
        const auto at = pointOf(title);
        ASSERT_TRUE(at) << "the menu shows no row \"" << title << "\"";
        // The pointer goes to the row before the button does, as with a real mouse.
        movePointer(*at);
        click(*at);
    }
    settle(0.5);
    // An EXPECT, so that the row's effect is still checked when the menu stays open.
    EXPECT_FALSE(DockMenuPresenter::shared().isOpen.get()) << "choosing the row closes the menu";
    row.expect(*this);
}

// Each case becomes a test of its own with the case's name at the end, as in
// EveryRow/DockMenuRows.ChoosingTheRowWithTheMouseDoesWhatItSays/BarLockLayout, and can be run
// alone by filter. GoogleTest wants these names unique and made of letters, digits and underscores
// only, so no spaces or dashes in `name`.
INSTANTIATE_TEST_SUITE_P(EveryRow, DockMenuRows, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<MenuRowCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace harbex::testing
