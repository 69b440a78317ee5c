/*
 * Carries out the dock menus' commands by passing them on to the overlap guard, to the windows
 * that own them, or to the status menu's callbacks. It keeps no state beyond two references, which
 * must outlive it. The profile and quit callbacks are looked up when a command arrives, so one
 * that is set after construction is still found.
 */
#include "App/Dock/AppMenuServices.h"

#include "App/Dock/AppAIUsageShare.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/System/DockOverlapGuard.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Platform/Workspace.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Shell/SettingsWindow.h"

namespace harbex {

// A mode or position that would cover the macOS Dock asks first, the way the
// settings window asks.
void AppMenuServices::confirmMode(DockMode mode, std::function<void(std::optional<DockPosition>)> done) {
    DockOverlapGuard::confirmMode(mode, std::nullopt, AppSettingsWindow::ask,
                                  [done = std::move(done)](std::optional<DockOverlapGuard::Position> position) {
                                      // The guard has a position type of its own, so its answer is
                                      // matched to the dock's by raw value. An empty answer
                                      // reaches `done` as an empty one.
                                      done(position ? dockPositionNamed(DockOverlapGuard::rawValue(*position))
                                                    : std::nullopt);
                                  });
}

void AppMenuServices::confirmPosition(DockPosition position, DockMode mode,
                                      std::function<void(std::optional<DockMode>)> done) {
    if (auto guardPosition = DockOverlapGuard::positionNamed(rawValue(position)))
        DockOverlapGuard::confirmPosition(*guardPosition, mode, AppSettingsWindow::ask, std::move(done));
}

void AppMenuServices::revealInFinder(const std::string& path) { Workspace::shared().reveal(path); }

void AppMenuServices::customizeIcon(const std::string& path, const std::string& name) {
    AppIconEditorWindow::show(path, name);
}

void AppMenuServices::showAllWindows(const RunningApplicationRef& app) { overview.show(app); }

// The menu has stored the page in "settingsTab" already.
void AppMenuServices::showSettings() { SettingsWindow::show(); }

void AppMenuServices::editProfile(const UUID& profile) {
    // Calling an empty std::function throws, so the command does nothing while no callback is set.
    if (statusMenu.actions.editProfile)
        statusMenu.actions.editProfile(profile);
}

// The menu names its preset: the editor opens on a draft made from it.
void AppMenuServices::newProfile(const std::optional<std::string>& presetName) {
    if (!statusMenu.actions.newProfile)
        return;
    std::optional<ProfilePreset> preset;
    // A name that matches no preset leaves `preset` empty, and the callback still runs, just as it
    // does when no name was given.
    if (presetName) {
        for (const ProfilePreset& candidate : ProfilesPage::presets())
            if (candidate.name == *presetName)
                preset = candidate;
    }
    statusMenu.actions.newProfile(preset);
}

void AppMenuServices::shareAIUsage() { AppAIUsageShare::share(); }

void AppMenuServices::quitApplication() {
    if (statusMenu.actions.quit)
        statusMenu.actions.quit();
}

DockMenu AppMenuServices::applicationMenu() {
    // An empty menu is the answer while the status menu sits in the status area; otherwise its
    // items are converted afresh on every call.
    if (statusMenu.isInStatusArea())
        return {};
    return DockSlotMenus::fromMenuItems(statusMenu.items());
}

} // namespace harbex
