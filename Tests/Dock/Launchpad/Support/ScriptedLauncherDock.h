/*
 * Lets a test script the launcher's dock one question at a time. Each override forwards to the
 * hook of the same name, or falls back to a fixed answer when that hook is empty. The hooks are
 * looked up on every call, so a test may set or replace one at any point, even after the launcher
 * has been given the dock.
 */
#pragma once

#include "Dock/Launchpad/LauncherDock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex::testing {

// The launcher's dock as a test sets it: each hook set answers for the dock,
// and one left empty does nothing or answers no: nothing is in the dock, a
// new folder is named "Folder", an ungrouped folder's apps stay, the profile
// is "Default" in blue with no menu, no app can go to the Trash and no button
// is held.
class ScriptedLauncherDock final : public LauncherDock {
public:
    // Each signature follows the override it answers for. What a hook captures by reference has to
    // live as long as the launcher may still call it.
    struct Hooks {
        std::function<bool(const std::string& appID)> isPinnedInDock;
        std::function<bool(const UUID& launcherFolder)> hasDockFolder;
        std::function<void(const std::string& url)> pin;
        std::function<void(const std::string& id)> removeFromDock;
        std::function<void(const UUID& launcherFolder)> removeDockFolder;
        std::function<void(const LauncherFolder& folder)> keepFolder;
        std::function<std::string(const std::vector<std::string>& apps)> folderName;
        std::function<bool()> keepsItemsOnUngroup;
        std::function<std::vector<ui::MenuItem>()> profileItems;
        std::function<Profile()> activeProfile;
        std::function<void(const std::string& url)> revealInFinder;
        std::function<void(const std::string& path, const std::string& name)> customizeIcon;
        std::function<std::optional<std::string>(const AppEntry& entry)> trashBlocker;
        std::function<void(const AppEntry& entry)> moveToTrash;
        std::function<bool()> buttonsPressed;
    };
    Hooks hooks;

    bool isPinnedInDock(const std::string& appID) override {
        // The hook is tested first because calling an empty std::function throws
        // std::bad_function_call. The same guard stands before every other call to a hook.
        return hooks.isPinnedInDock && hooks.isPinnedInDock(appID);
    }
    bool hasDockFolder(const UUID& launcherFolder) override {
        return hooks.hasDockFolder && hooks.hasDockFolder(launcherFolder);
    }
    void pin(const std::string& url) override {
        if (hooks.pin)
            hooks.pin(url);
    }
    void removeFromDock(const std::string& id) override {
        if (hooks.removeFromDock)
            hooks.removeFromDock(id);
    }
    void removeDockFolder(const UUID& launcherFolder) override {
        if (hooks.removeDockFolder)
            hooks.removeDockFolder(launcherFolder);
    }
    void keepFolder(const LauncherFolder& folder) override {
        if (hooks.keepFolder)
            hooks.keepFolder(folder);
    }
    std::string folderName(const std::vector<std::string>& apps) override {
        return hooks.folderName ? hooks.folderName(apps) : "Folder";
    }
    // The one yes-or-no question whose fallback is yes; the others answer no when their hook is
    // empty.
    bool keepsItemsOnUngroup() override { return hooks.keepsItemsOnUngroup ? hooks.keepsItemsOnUngroup() : true; }
    std::vector<ui::MenuItem> profileItems() override {
        return hooks.profileItems ? hooks.profileItems() : std::vector<ui::MenuItem>{};
    }
    Profile activeProfile() override {
        return hooks.activeProfile ? hooks.activeProfile() : Profile{"Default", Color::blue};
    }
    void revealInFinder(const std::string& url) override {
        if (hooks.revealInFinder)
            hooks.revealInFinder(url);
    }
    void customizeIcon(const std::string& path, const std::string& name) override {
        if (hooks.customizeIcon)
            hooks.customizeIcon(path, name);
    }
    std::optional<std::string> trashBlocker(const AppEntry& entry) override {
        // Any text counts as a reason against the Trash, so the fallback blocks every app. To let
        // an app through, a test sets a hook that returns std::nullopt.
        if (!hooks.trashBlocker)
            return "no Trash in this test";
        return hooks.trashBlocker(entry);
    }
    // Does not ask trashBlocker first: the hook runs for whatever entry the caller passes.
    void moveToTrash(const AppEntry& entry) override {
        if (hooks.moveToTrash)
            hooks.moveToTrash(entry);
    }
    bool buttonsPressed() override { return hooks.buttonsPressed && hooks.buttonsPressed(); }
};

} // namespace harbex::testing
