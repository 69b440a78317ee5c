/*
 * Covers launcher folders from the operations on the library to the drag that makes them, their
 * icons and the menus that offer them. The folders live in the library's folders property.
 * LauncherFolders changes them there, addressing each by a token that also stands for the folder
 * among the pinned ids. The drag and icon objects and the notification center are shared across
 * tests, so hooks put into the first two are taken out again at the end. Dwell times and delays
 * run on the world's clock.
 */
#include "Dock/Launchpad/AppItemMenu.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherFolderDrag.h"
#include "Dock/Launchpad/LauncherFolderIcons.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Dock/Launchpad/Support/ScriptedLauncherDock.h"
#include "Foundation/NotificationCenter.h"
#include "LaunchpadTestWorld.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace launcherfolderstests {

using Ids = std::vector<std::string>;

// Gives the entry the same id that id() below builds from the name, so a test can make folders by
// id and compare the grid by name.
AppEntry app(const std::string& name, std::optional<std::string> category = std::nullopt) {
    AppEntry e;
    e.id = "/Applications/" + name + ".app";
    e.url = e.id;
    e.name = name;
    e.category = std::move(category);
    return e;
}

std::vector<std::string> names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// The naming rule handed to makeFolder. The order of the ids matters: Mail and then Zoom gives
// "Productivity", Zoom and then Mail gives "Folder", as does any other number of apps.
std::string sharedCategory(const std::vector<std::string>& apps) {
    return apps.size() == 2 && apps[0].find("Mail") != std::string::npos ? "Productivity" : "Folder";
}

// A library whose apps are set by hand: the folder rules need no scan.
struct FolderWorld {
    FolderWorld() {
        library.apps = std::vector<AppEntry>{app("Calendar"), app("Mail"), app("Maps"), app("Notes"), app("Zoom")};
    }
    // Must stay above library: members are built in order of declaration, and the library's
    // initializer calls world.services(). The library is also destroyed first, while the world it
    // uses still exists.
    LaunchpadWorld world;
    AppLibrary library{world.services()};
};

std::string id(const std::string& name) { return "/Applications/" + name + ".app"; }

TEST(LauncherFolderOperations, MembersHideWithoutASearchAndShowWithOne) {
    FolderWorld w;
    // The first id given becomes the anchor. That is Notes, so the folder stands between Maps and
    // Zoom and not in Calendar's place at the front.
    const auto folder = LauncherFolders::makeFolder(w.library, {id("Notes"), id("Calendar")}, sharedCategory);
    EXPECT_EQ(names(LauncherFolders::gridEntries(w.library, false)), (Ids{"Mail", "Maps", "Folder", "Zoom"}))
        << "the folder sits at its anchor's place";
    // While searching, the anchor app is listed before its folder.
    EXPECT_EQ(names(LauncherFolders::gridEntries(w.library, true)),
              (Ids{"Calendar", "Mail", "Maps", "Notes", "Folder", "Zoom"}));
    EXPECT_EQ(folder.anchor, id("Notes"));
    EXPECT_EQ(w.library.justMadeFolder, folder.token());
}

TEST(LauncherFolderOperations, AFolderWithoutItsAnchorSortsByItsOwnName) {
    FolderWorld w;
    // Built by hand, because makeFolder would take Zoom itself as the anchor. With an anchor the
    // library does not know, the folder has only its name to sort by, and "Aaa" comes before
    // Calendar.
    LauncherFolder f{UUID(), "Aaa", {id("Zoom")}, "/Applications/Gone.app"};
    w.library.saveFolders({f});
    EXPECT_EQ(names(LauncherFolders::gridEntries(w.library, false)).front(), "Aaa");
}

TEST(LauncherFolderOperations, MakingAFolderTakesMembersOutOfOthersAndDropsEmptyOnes) {
    FolderWorld w;
    const auto first = LauncherFolders::makeFolder(w.library, {id("Zoom")}, sharedCategory);
    const auto second = LauncherFolders::makeFolder(w.library, {id("Mail"), id("Zoom")}, sharedCategory);
    ASSERT_EQ(w.library.folders->size(), 1u) << "the first folder lost its only app";
    EXPECT_EQ(w.library.folders.get()[0].token(), second.token());
    // Mail is the first of exactly two ids, so sharedCategory answers "Productivity".
    EXPECT_EQ(second.name, "Productivity");
    EXPECT_EQ(second.anchor, id("Mail"));
    EXPECT_FALSE(w.library.folder(first.token()));
    EXPECT_EQ(AppLibrary::loadFolders(*w.world.defaults), w.library.folders.get()) << "stored at once";
}

TEST(LauncherFolderOperations, AddTakeOutRenameReorderAndUngroup) {
    FolderWorld w;
    const auto a = LauncherFolders::makeFolder(w.library, {id("Mail"), id("Maps")}, sharedCategory);
    const auto b = LauncherFolders::makeFolder(w.library, {id("Notes")}, sharedCategory);
    LauncherFolders::add(w.library, id("Notes"), a.token());
    // The repeated call is on purpose: an app already in the folder must not be listed twice.
    LauncherFolders::add(w.library, id("Notes"), a.token());
    EXPECT_EQ(w.library.folder(a.token())->apps, (Ids{id("Mail"), id("Maps"), id("Notes")}));
    EXPECT_FALSE(w.library.folder(b.token())) << "emptied by the move";

    const auto before = w.library.folders.get();
    // The token is well formed but its UUID is new. Taking Mail out of its folder before finding
    // the target would lose the app, so the whole list is compared with its earlier state.
    LauncherFolders::add(w.library, id("Mail"), "lfolder:" + UUID().uuidString());
    EXPECT_EQ(w.library.folders.get(), before) << "an unknown token changes nothing";
    EXPECT_FALSE(w.library.folder(a.id.uuidString())) << "a bare UUID names no folder";

    // Spaces and the newline are trimmed from both ends. A name with nothing left after that is
    // refused, and the old one stays.
    LauncherFolders::renameFolder(w.library, a.token(), "  Travel \n");
    EXPECT_EQ(w.library.folder(a.token())->name, "Travel");
    LauncherFolders::renameFolder(w.library, a.token(), "   ");
    EXPECT_EQ(w.library.folder(a.token())->name, "Travel");

    LauncherFolders::reorder(w.library, {id("Notes"), id("Mail"), id("Maps")}, a.token());
    EXPECT_EQ(w.library.folder(a.token())->apps.front(), id("Notes"));

    LauncherFolders::takeOut(w.library, id("Notes"));
    LauncherFolders::takeOut(w.library, id("Mail"));
    EXPECT_EQ(w.library.folder(a.token())->apps, Ids{id("Maps")}) << "one app stays a folder";

    // Pinning the folder first gives ungroup a tile to remove. The false argument means its
    // members are not pinned instead; the next test passes true.
    w.library.setPinned(true, w.library.entry(*w.library.folder(a.token())));
    LauncherFolders::ungroup(w.library, a.token(), false);
    EXPECT_TRUE(w.library.folders->empty());
    EXPECT_TRUE(w.library.pinned->empty()) << "the tile goes without its apps taking its place";
}

TEST(LauncherFolderOperations, UngroupKeepingItemsPutsMembersInThePinnedPlace) {
    FolderWorld w;
    const auto a = LauncherFolders::makeFolder(w.library, {id("Mail"), id("Maps")}, sharedCategory);
    w.library.setPinned(true, app("Zoom"));
    w.library.setPinned(true, w.library.entry(a));
    w.library.setPinned(true, app("Maps"));
    // The pins are Zoom, the folder, Maps. Mail and Maps take the folder's place, and since Maps
    // was already pinned, its later copy must go: Zoom, Mail, Maps.
    LauncherFolders::ungroup(w.library, a.token(), true);
    EXPECT_EQ(w.library.pinned.get(), (Ids{id("Zoom"), id("Mail"), id("Maps")}));
}

TEST(LauncherFolderDrag, DwellsThenMergesBOnAAndOpensTheNewFolder) {
    FolderWorld w;
    auto& drag = LauncherFolderDrag::shared();
    bool pressed = true;
    // The hook refers to a local variable, while the drag object outlives the test. That is why it
    // is set back to null at the end; otherwise a later drag would read a variable that is gone.
    drag.buttonsPressed = [&] { return pressed; };
    std::vector<std::string> opened;
    auto observer = NotificationCenter::shared().observe(LauncherNotifications::openFolder, [&](const Notification& n) {
        if (const auto* token = n.info<std::string>(LauncherNotifications::tokenKey))
            opened.push_back(*token);
    });

    drag.began(id("Maps"));
    drag.hover(id("Mail"));
    w.world.clock.advance(0.49);
    EXPECT_FALSE(drag.target.get()) << "an app tile waits half a second";
    EXPECT_FALSE(drag.perform(id("Mail"), w.library, sharedCategory)) << "a quick drop does nothing";
    EXPECT_FALSE(drag.dragged);

    // A drop ends the drag even when it did nothing, so the second try has to begin again, and the
    // dwell time starts from zero.
    drag.began(id("Maps"));
    drag.hover(id("Mail"));
    w.world.clock.advance(0.5);
    EXPECT_EQ(drag.target.get(), id("Mail"));
    // The pointer may leave the tile before the drop arrives. If that cleared the target, the
    // perform below would find nothing to merge with.
    drag.exited(id("Mail"));
    EXPECT_EQ(drag.target.get(), id("Mail")) << "leaving keeps the mark";
    EXPECT_TRUE(drag.perform(id("Mail"), w.library, sharedCategory));
    ASSERT_EQ(w.library.folders->size(), 1u);
    const auto made = w.library.folders.get()[0];
    // The app dropped on comes first and the dragged one second, so Mail becomes the anchor and
    // the folder appears where the drop was made.
    EXPECT_EQ(made.apps, (Ids{id("Mail"), id("Maps")}));
    EXPECT_EQ(made.anchor, id("Mail"));
    EXPECT_EQ(w.library.justMadeFolder, made.token());
    // 0.29 s and 0.01 s bracket the 0.3 s between making the folder and the notification that
    // opens it.
    w.world.clock.advance(0.29);
    EXPECT_TRUE(opened.empty());
    w.world.clock.advance(0.01);
    EXPECT_EQ(opened, Ids{made.token()});

    // A folder tile marks after 0.15 s and takes the app at its end.
    drag.began(id("Zoom"));
    drag.hover(made.token());
    w.world.clock.advance(0.15);
    EXPECT_EQ(drag.target.get(), made.token());
    EXPECT_TRUE(drag.perform(made.token(), w.library, sharedCategory));
    EXPECT_EQ(w.library.folder(made.token())->apps.back(), id("Zoom"));

    // A drag dropped nowhere ends 0.25 s after the buttons are let go.
    drag.began(id("Notes"));
    // While the buttons are held a drag has no time limit, so a full second must not end it.
    w.world.clock.advance(1);
    EXPECT_TRUE(drag.dragged);
    pressed = false;
    // The release is noticed through buttonsPressed rather than by a call, so 0.05 s is allowed
    // for that before the 0.25 s runs. At 0.29 s the drag is still on; at 0.31 s it is over.
    w.world.clock.advance(0.05 + 0.24);
    EXPECT_TRUE(drag.dragged);
    w.world.clock.advance(0.02);
    EXPECT_FALSE(drag.dragged);
    drag.buttonsPressed = nullptr;
}

TEST(LauncherFolderIcons, SharedByTheFirstFourMembersAndClearedWhenACustomizationChanges) {
    auto& icons = LauncherFolderIcons::shared();
    int draws = 0;
    icons.setDraw([&](const std::vector<std::string>&, double) {
        ++draws;
        return ui::Symbol("folder");
    });
    // The two folders differ in id, name and fifth member. None of these counts for the icon, so
    // the same first four members lead to one drawing for both.
    const LauncherFolder a{UUID(), "A", {"1", "2", "3", "4", "5"}, std::nullopt};
    const LauncherFolder b{UUID(), "B", {"1", "2", "3", "4", "6"}, std::nullopt};
    icons.icon(a);
    icons.icon(b);
    EXPECT_EQ(draws, 1);
    // The cache is emptied during the post itself, with no clock step, and the next request has to
    // draw again.
    NotificationCenter::shared().post("Harbex.appIconCustomizationsChanged");
    EXPECT_EQ(icons.count(), 0u);
    icons.icon(a);
    EXPECT_EQ(draws, 2);
    icons.setDraw(nullptr);
}

// The Dock hooks answer by fixed rules: only Mail is in the Dock, no folder is, and only Zoom may
// go to the Trash. Each expected menu below follows from these answers together with the library's
// folders and pins.
struct MenuWorld : FolderWorld {
    MenuWorld() {
        dock.hooks.isPinnedInDock = [](const std::string& appID) { return appID == id("Mail"); };
        dock.hooks.hasDockFolder = [](const UUID&) { return false; };
        // No value means that nothing blocks the move. With any reason the menu leaves out its
        // Trash item instead of disabling it.
        dock.hooks.trashBlocker = [](const AppEntry& e) -> std::optional<std::string> {
            if (e.name == "Zoom")
                return std::nullopt;
            return "part of the system";
        };
        dock.hooks.folderName = sharedCategory;
    }
    // Flattens a menu into texts, with "-" for a separator and " (off)" after a disabled item, so
    // one comparison checks order, grouping and state. Submenus are not included.
    std::vector<std::string> titles(const AppEntry& entry) {
        std::vector<std::string> out;
        for (const auto& item : AppItemMenu::make(entry, library, dock, *world.defaults))
            out.push_back(item.isSeparator ? "-" : item.title + (item.enabled ? "" : " (off)"));
        return out;
    }
    ScriptedLauncherDock dock;
};

TEST(AppItemMenu, TheMenusWhenUnlockedAndLocked) {
    MenuWorld w;
    const auto folder = LauncherFolders::makeFolder(w.library, {id("Maps")}, sharedCategory);
    // A second folder gives Maps, already in the first, somewhere to move to.
    LauncherFolders::makeFolder(w.library, {id("Notes")}, sharedCategory);
    EXPECT_EQ(w.titles(app("Zoom")),
              (Ids{"Open", "-", "Pin", "-", "New Folder with \u201CZoom\u201D", "Move to Folder", "-", "Keep in Dock",
                   "Show in Finder", "Customize Icon\u2026", "-", "Move to Trash\u2026"}));
    // In a folder: take out, and only the other folders to move to; no Trash for a blocked app.
    EXPECT_EQ(w.titles(app("Maps")), (Ids{"Open", "-", "Pin", "-", "Take Out of Folder", "Move to Folder", "-",
                                          "Keep in Dock", "Show in Finder", "Customize Icon\u2026"}));
    EXPECT_EQ(w.titles(w.library.entry(folder)), (Ids{"Open", "-", "Pin", "Keep in Dock", "-", "Ungroup"}));

    // Locking disables the Dock items but leaves pinning and folders usable, and it adds Unlock
    // Layout to the folder's menu.
    w.world.defaults->set("layoutLocked", true);
    w.library.setPinned(true, app("Mail"));
    w.library.clearAllMarks();
    EXPECT_EQ(w.titles(app("Mail")),
              (Ids{"Open", "-", "Unpin", "-", "New Folder with \u201CMail\u201D", "Move to Folder", "-",
                   "Remove from Dock (off)", "Show in Finder", "Customize Icon\u2026"}));
    EXPECT_EQ(w.titles(w.library.entry(folder)),
              (Ids{"Open", "-", "Pin", "Keep in Dock (off)", "-", "Ungroup", "Unlock Layout"}));
    // Runs the item's action and then reads the setting back, which shows that the menu itself
    // lifts the lock.
    for (auto& item : AppItemMenu::make(w.library.entry(folder), w.library, w.dock, *w.world.defaults))
        if (item.title == "Unlock Layout")
            item.action();
    EXPECT_FALSE(w.world.defaults->boolValue("layoutLocked"));
}

TEST(AppItemMenu, NewFolderOpensItAndMoveToFolderMovesTheApp) {
    MenuWorld w;
    std::vector<std::string> opened;
    auto observer = NotificationCenter::shared().observe(LauncherNotifications::openFolder, [&](const Notification& n) {
        if (const auto* token = n.info<std::string>(LauncherNotifications::tokenKey))
            opened.push_back(*token);
    });
    auto menu = AppItemMenu::make(app("Zoom"), w.library, w.dock, *w.world.defaults);
    // Separators count as items: Open, separator, Pin, separator, and then New Folder at index 4.
    menu.at(4).action();
    ASSERT_EQ(w.library.folders->size(), 1u);
    // The clock has not moved, so a folder made from the menu opens at once, without the 0.3 s
    // that follows a drag.
    EXPECT_EQ(opened, Ids{w.library.folders.get()[0].token()});
    menu = AppItemMenu::make(app("Mail"), w.library, w.dock, *w.world.defaults);
    // Index 5 is Move to Folder. Its submenu has one item because only one folder exists, and the
    // ASSERT guards the access to that item below.
    ASSERT_EQ(menu.at(5).submenu.size(), 1u);
    menu.at(5).submenu[0].action();
    EXPECT_EQ(w.library.folders.get()[0].apps, (Ids{id("Zoom"), id("Mail")}));
}

} // namespace launcherfolderstests
