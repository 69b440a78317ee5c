#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Foundation/Color.h"
#include "UI/Menu.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the launcher asks of the dock and the rest of the application. The
// application fills it from the dock model; tests hand in fakes. Any part left
// empty does nothing (or answers no).
struct LauncherDock {
    // Whether the dock has the app pinned (an item with this id that is pinned).
    std::function<bool(const std::string& appID)> isPinnedInDock;
    // Whether the dock keeps a folder made from this launcher folder.
    std::function<bool(const UUID& launcherFolder)> hasDockFolder;
    std::function<void(const std::string& url)> pin;
    std::function<void(const std::string& id)> removeFromDock;
    // Looks the dock folder made from this launcher folder up again and removes it.
    std::function<void(const UUID& launcherFolder)> removeDockFolder;
    std::function<void(const LauncherFolder& folder)> keepFolder;
    // The shared category title of the apps, or "Folder".
    std::function<std::string(const std::vector<std::string>& apps)> folderName;
    std::function<bool()> keepsItemsOnUngroup;
    // The dock's profile items, for the title bar's pill.
    std::function<std::vector<ui::MenuItem>()> profileItems;
    struct Profile {
        std::string name;
        Color color;
    };
    std::function<Profile()> activeProfile;

    // The rest of the application.
    std::function<void(const std::string& url)> revealInFinder;
    std::function<void(const std::string& path, const std::string& name)> customizeIcon;
    // Why the app cannot go to the Trash, or none; and the move itself.
    std::function<std::optional<std::string>(const AppEntry& entry)> trashBlocker;
    std::function<void(const AppEntry& entry)> moveToTrash;
    // Whether any mouse button is held (drag release watches).
    std::function<bool()> buttonsPressed;
};

} // namespace harbex
