#include "App/Dock/AppMenuServices.h"

#include "App/Dock/AppAIUsageShare.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Platform/Workspace.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/SettingsWindow.h"

#include <filesystem>

namespace harbex::AppMenuServices {

DockMenu dockMenu(const std::vector<ui::MenuItem>& items) {
    DockMenu menu;
    for (const ui::MenuItem& item : items) {
        if (item.isSeparator) {
            menu.push_back(DockMenuItem::separator());
            continue;
        }
        DockMenuItem row;
        row.title = item.title;
        row.action = item.action;
        row.image = item.image;
        row.state = item.state == ui::MenuItemState::on ? DockMenuItemState::on
                    : item.state == ui::MenuItemState::mixed ? DockMenuItemState::mixed
                                                              : DockMenuItemState::off;
        // A header without an action reads as a disabled row.
        row.enabled = item.enabled && (item.action || !item.submenu.empty());
        row.submenu = dockMenu(item.submenu);
        row.keyEquivalent = item.keyEquivalent;
        menu.push_back(std::move(row));
    }
    return menu;
}

DockSlotMenuServices make(HarbexStatusMenu& statusMenu) {
    DockSlotMenuServices services;
    // Shows the item's folder: the nearest the simulated system has to a reveal.
    services.revealInFinder = [](const std::string& path) {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            Workspace::shared().open(parent.string());
    };
    services.customizeIcon = [](const std::string& path, const std::string& name) { AppIconEditorWindow::show(path, name); };
    services.showAllWindows = [](const RunningApplicationRef& app) { WindowOverviewController::shared().show(app); };
    // The menu has stored the page in "settingsTab" already.
    services.showSettings = [] { SettingsWindow::show(); };
    services.editProfile = [&statusMenu](const UUID& id) {
        if (statusMenu.actions.editProfile)
            statusMenu.actions.editProfile(id);
    };
    // The menu names its preset: the editor opens on a draft made from it.
    services.newProfile = [&statusMenu](const std::optional<std::string>& presetName) {
        if (!statusMenu.actions.newProfile)
            return;
        std::optional<ProfilePreset> preset;
        if (presetName) {
            for (const ProfilePreset& candidate : ProfilesPage::presets())
                if (candidate.name == *presetName)
                    preset = candidate;
        }
        statusMenu.actions.newProfile(preset);
    };
    services.shareAIUsage = [] { AppAIUsageShare::share(); };
    services.quitApplication = [&statusMenu] {
        if (statusMenu.actions.quit)
            statusMenu.actions.quit();
    };
    services.applicationMenu = [&statusMenu]() -> DockMenu {
        if (statusMenu.isInStatusArea())
            return {};
        return dockMenu(statusMenu.items());
    };
    return services;
}

} // namespace harbex::AppMenuServices
