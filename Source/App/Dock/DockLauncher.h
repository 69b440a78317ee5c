#pragma once

#include "Dock/Views/Panel/DockPanelHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;
class AppUsage;
class LaunchpadController;

// The launcher as a popup of the dock: its tile on the bar opens and closes
// it over the part of the screen the dock leaves free, the tile shows itself
// open meanwhile, and the dock settles while it is up. Main thread only.
class DockLauncher final : public DockPopup {
public:
    static constexpr const char* popupName = "apps";
    static constexpr const char* tileID = "launcher";

    // `profileItems`: the dock's profile rows for the launcher's title bar;
    // `library` and `usage`: the apps it shows and their launch counts (the
    // shared ones unless given).
    DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems);
    DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems, AppLibrary& library,
                 AppUsage& usage);
    ~DockLauncher() override;

    void toggle();
    void close() override;
    bool isVisible() const;
    // Builds the launcher off screen ahead of its first opening.
    void prepare();
    LaunchpadController& controller() { return *controller_; }

private:
    DockPanelHost& host;
    std::unique_ptr<LaunchpadController> controller_;
};

} // namespace harbex
