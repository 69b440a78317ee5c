/*
 * Builds the context menu of a launcher tile, choosing between a folder's rows and an app's by
 * looking the id up among the library's folders. Pin, lock and dock states are read once, while
 * the menu is built, and decide titles and disabled rows. The actions copy the entry's data but
 * refer to the library, dock and defaults, which must outlive the menu.
 */
#include "Dock/Launchpad/AppItemMenu.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/DesktopWords.h"

#include <algorithm>

namespace harbex {

namespace {

using ui::MenuItem;

// Sent after an app is opened or shown in the file manager; rows that open a launcher folder post
// openFolder instead.
void postOpenedItem() { NotificationCenter::shared().post(LauncherNotifications::openedItem); }

void postOpenFolder(const std::string& token) {
    NotificationCenter::shared().post(LauncherNotifications::openFolder, {{LauncherNotifications::tokenKey, token}});
}

// Serves both menus, since a folder is looked up in the pinned row by its token just as an app is
// by its path.
bool isPinned(const AppLibrary& library, const std::string& id) {
    const auto& row = library.pinned.get();
    return std::find(row.begin(), row.end(), id) != row.end();
}

// The folder goes by two names here: app.id is its token, used for the library and notifications,
// while folder.id is what the dock's calls take.
std::vector<MenuItem> folderMenu(const AppEntry& app, const LauncherFolder& folder, AppLibrary& library,
                                 LauncherDock& dock, UserDefaults& defaults) {
    const bool locked = DockSettings::layoutLocked.get(defaults);
    const bool pinned = isPinned(library, app.id);
    const bool inDock = dock.hasDockFolder(folder.id);
    std::vector<MenuItem> items;
    items.push_back({"Open", [token = app.id] { postOpenFolder(token); }});
    items.push_back(MenuItem::separator());
    // The captured state makes the action do what the title said: a row titled "Unpin" passes
    // false, even if the pin has changed since.
    items.push_back({pinned ? "Unpin" : "Pin", [&library, app, pinned] { library.setPinned(!pinned, app); }});
    if (inDock)
        items.push_back(
            MenuItem{"Remove from Dock", [&dock, id = folder.id] { dock.removeDockFolder(id); }}.disabled(locked));
    else
        items.push_back(MenuItem{"Keep in Dock", [&dock, folder] { dock.keepFolder(folder); }}.disabled(locked));
    items.push_back(MenuItem::separator());
    items.push_back({"Ungroup", [&library, &dock, token = app.id] {
                         // Whether the items are kept is asked when the row is chosen, not when
                         // the menu is built.
                         LauncherFolders::ungroup(library, token, dock.keepsItemsOnUngroup());
                     }});
    // Unlocking does not enable the dock row already built above; the next menu reads the new
    // setting.
    if (locked)
        items.push_back({"Unlock Layout", [&defaults] { DockSettings::layoutLocked.setValue(defaults, false); }});
    return items;
}

// Taking the app out of its folder, or making one with it, and moving it to another.
void addFolderRows(std::vector<MenuItem>& items, const AppEntry& app, AppLibrary& library, LauncherDock& dock) {
    // One of the two rows is added in either case, so the separators that appMenu puts around this
    // group do not meet.
    if (LauncherFolders::folderContaining(library, app.id)) {
        items.push_back({"Take Out of Folder", [&library, id = app.id] { LauncherFolders::takeOut(library, id); }});
    } else {
        items.push_back({"New Folder with \u201C" + app.name + "\u201D", [&library, &dock, id = app.id] {
                             // The dock supplies the new folder's name through a callback that
                             // receives the app list. The folder is then opened by the token of
                             // what was made.
                             const auto made = LauncherFolders::makeFolder(
                                 library, {id},
                                 [&dock](const std::vector<std::string>& apps) { return dock.folderName(apps); });
                             postOpenFolder(made.token());
                         }});
    }
    std::vector<MenuItem> moves;
    for (const auto& folder : library.folders.get()) {
        // Folders that already hold the app are no target: with "Work" and "Games", an app in
        // "Work" is offered only "Games".
        if (std::find(folder.apps.begin(), folder.apps.end(), app.id) != folder.apps.end())
            continue;
        moves.push_back(MenuItem{
            folder.name, [&library, id = app.id, token = folder.token()] {
                LauncherFolders::add(library, id, token);
            }}.withImage("folder"));
    }
    // With no other folder to move to, the row is left out rather than shown with an empty
    // submenu.
    if (!moves.empty()) {
        MenuItem move{"Move to Folder", nullptr};
        move.submenu = std::move(moves);
        items.push_back(std::move(move));
    }
}

std::vector<MenuItem> appMenu(const AppEntry& app, AppLibrary& library, LauncherDock& dock, UserDefaults& defaults) {
    const bool locked = DockSettings::layoutLocked.get(defaults);
    const bool pinned = isPinned(library, app.id);
    const bool inDock = dock.isPinnedInDock(app.id);
    std::vector<MenuItem> items;
    items.push_back({"Open", [&library, app] {
                         library.open(app);
                         postOpenedItem();
                     }});
    items.push_back(MenuItem::separator());
    items.push_back({pinned ? "Unpin" : "Pin", [&library, app, pinned] { library.setPinned(!pinned, app); }});
    // An app has one status, so at most one clear row appears. The titles equal the constants in
    // AppIndicatorMenu.h and have to be changed together with them.
    switch (library.status(app)) {
    case AppStatus::newlyInstalled:
        items.push_back({"Clear New Dot", [&library, id = app.id] { library.clearMark(id); }});
        break;
    case AppStatus::recentlyUpdated:
        items.push_back({"Clear Updated Dot", [&library, id = app.id] { library.clearMark(id); }});
        break;
    case AppStatus::normal: break;
    }
    items.push_back(MenuItem::separator());
    addFolderRows(items, app, library, dock);
    items.push_back(MenuItem::separator());
    if (inDock)
        items.push_back(
            MenuItem{"Remove from Dock", [&dock, id = app.id] { dock.removeFromDock(id); }}.disabled(locked));
    else
        items.push_back(MenuItem{"Keep in Dock", [&dock, url = app.url] { dock.pin(url); }}.disabled(locked));
    items.push_back({"Show in " + DesktopWords::fileManager(), [&dock, url = app.url] {
                         dock.revealInFinder(url);
                         postOpenedItem();
                     }});
    items.push_back({"Customize Icon\u2026", [&dock, app] { dock.customizeIcon(app.id, app.name); }});
    // The separator is added only together with the row, so the menu does not end in one when
    // something blocks the move.
    if (!dock.trashBlocker(app)) {
        items.push_back(MenuItem::separator());
        items.push_back({"Move to Trash\u2026", [&dock, app] { dock.moveToTrash(app); }});
    }
    return items;
}

} // namespace

std::vector<MenuItem> AppItemMenu::make(const AppEntry& app, AppLibrary& library, LauncherDock& dock,
                                        UserDefaults& defaults) {
    // A null result means the id is not a launcher folder's, and the tile gets the app menu.
    if (const LauncherFolder* folder = library.folder(app.id))
        return folderMenu(app, *folder, library, dock, defaults);
    return appMenu(app, library, dock, defaults);
}

} // namespace harbex
