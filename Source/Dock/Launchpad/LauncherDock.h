#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Foundation/Color.h"
#include "UI/Menu.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the launcher asks of the dock and the rest of the application: the
// application's launcher implements it over the dock model, tests with fakes.
// It outlives the launcher's controller, view and menus.
class LauncherDock {
public:
    // Whether the dock has the app pinned (an item with this id that is pinned).
    virtual bool isPinnedInDock(const std::string& appID) = 0;
    // Whether the dock keeps a folder made from this launcher folder.
    virtual bool hasDockFolder(const UUID& launcherFolder) = 0;
    virtual void pin(const std::string& url) = 0;
    virtual void removeFromDock(const std::string& id) = 0;
    // Looks the dock folder made from this launcher folder up again and removes it.
    virtual void removeDockFolder(const UUID& launcherFolder) = 0;
    virtual void keepFolder(const LauncherFolder& folder) = 0;
    // The shared category title of the apps, or "Folder".
    virtual std::string folderName(const std::vector<std::string>& apps) = 0;
    virtual bool keepsItemsOnUngroup() = 0;
    // The dock's profile items, for the title bar's pill; none: the pill opens no menu.
    virtual std::vector<ui::MenuItem> profileItems() = 0;
    struct Profile {
        std::string name;
        Color color;
    };
    virtual Profile activeProfile() = 0;

    // The rest of the application.
    virtual void revealInFinder(const std::string& url) = 0;
    virtual void customizeIcon(const std::string& path, const std::string& name) = 0;
    // Why the app cannot go to the Trash, or none; and the move itself.
    virtual std::optional<std::string> trashBlocker(const AppEntry& entry) = 0;
    virtual void moveToTrash(const AppEntry& entry) = 0;
    // Whether any mouse button is held (drag release watches).
    virtual bool buttonsPressed() = 0;

protected:
    ~LauncherDock() = default;
};

} // namespace harbex
