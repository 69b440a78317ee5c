#pragma once

#include "Dock/Launchpad/LauncherDock.h"
#include "Dock/Views/Panel/DockPanelHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;
class AppUsage;
class LauncherSettingsStore;
class LaunchpadController;

// The launcher as a popup of the dock: its tile on the bar opens and closes
// it over the part of the screen the dock leaves free, the tile shows itself
// open meanwhile, and the dock settles while it is up. What the launcher asks
// of the dock it answers from the dock model. Main thread only.
class DockLauncher final : public DockPopup, private LauncherDock {
public:
    static constexpr const char* popupName = "apps";
    static constexpr const char* tileID = "launcher";

    // `profileItems`: the dock's profile rows for the launcher's title bar;
    // `library` and `usage`: the apps it shows and their launch counts (the
    // shared ones unless given); `settings`: its live settings (its own over
    // the standard defaults unless given).
    DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems);
    DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems, AppLibrary& library,
                 AppUsage& usage, std::shared_ptr<LauncherSettingsStore> settings = nullptr);
    ~DockLauncher() override;

    void toggle();
    void close() override;
    bool isVisible() const;
    // Builds the launcher off screen ahead of its first opening.
    void prepare();
    LaunchpadController& controller() { return *controller_; }

private:
    // The launcher's dock.
    bool isPinnedInDock(const std::string& appID) override;
    bool hasDockFolder(const UUID& launcherFolder) override;
    void pin(const std::string& url) override;
    void removeFromDock(const std::string& id) override;
    void removeDockFolder(const UUID& launcherFolder) override;
    void keepFolder(const LauncherFolder& folder) override;
    std::string folderName(const std::vector<std::string>& apps) override;
    bool keepsItemsOnUngroup() override;
    std::vector<ui::MenuItem> profileItems() override;
    Profile activeProfile() override;
    void revealInFinder(const std::string& url) override;
    void customizeIcon(const std::string& path, const std::string& name) override;
    std::optional<std::string> trashBlocker(const AppEntry& entry) override;
    void moveToTrash(const AppEntry& entry) override;
    bool buttonsPressed() override;

    DockPanelHost& host;
    AppLibrary& library;
    std::function<std::vector<ui::MenuItem>()> profileRows;
    std::unique_ptr<LaunchpadController> controller_;
};

} // namespace harbex
