#include "App/Dock/AppMenuServices.h"

#include "App/Dock/AppAIUsageShare.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Platform/Workspace.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Shell/SettingsWindow.h"

#include <filesystem>

namespace harbex::AppMenuServices {

DockSlotMenuServices make(HarbexStatusMenu& statusMenu, WindowOverviewController& overview) {
    DockSlotMenuServices services;
    services.revealInFinder = [](const std::string& path) { Workspace::shared().reveal(path); };
    services.customizeIcon = [](const std::string& path, const std::string& name) {
        AppIconEditorWindow::show(path, name);
    };
    services.showAllWindows = [&overview](const RunningApplicationRef& app) { overview.show(app); };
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
    // A mode or position that would cover the macOS Dock asks first, the way
    // the settings window asks.
    services.confirmMode = [](DockMode mode, std::function<void(std::optional<DockPosition>)> done) {
        DockOverlapGuard::confirmMode(mode, std::nullopt, AppSettingsWindow::ask,
                                      [done = std::move(done)](std::optional<DockOverlapGuard::Position> position) {
                                          done(position ? dockPositionNamed(DockOverlapGuard::rawValue(*position))
                                                        : std::nullopt);
                                      });
    };
    services.confirmPosition = [](DockPosition position, DockMode mode,
                                  std::function<void(std::optional<DockMode>)> done) {
        if (auto guardPosition = DockOverlapGuard::positionNamed(rawValue(position)))
            DockOverlapGuard::confirmPosition(*guardPosition, mode, AppSettingsWindow::ask, std::move(done));
    };
    services.shareAIUsage = [] { AppAIUsageShare::share(); };
    services.quitApplication = [&statusMenu] {
        if (statusMenu.actions.quit)
            statusMenu.actions.quit();
    };
    services.applicationMenu = [&statusMenu]() -> DockMenu {
        if (statusMenu.isInStatusArea())
            return {};
        return DockSlotMenus::fromMenuItems(statusMenu.items());
    };
    return services;
}

} // namespace harbex::AppMenuServices
