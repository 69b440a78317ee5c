#pragma once

#include "Dock/Menus/Slots/DockSlotMenus.h"

namespace harbex {

class HarbexStatusMenu;
class WindowOverviewController;

// What the dock's right-click menus reach beyond the dock: the settings
// window, the profile editor, the icon editor, the file manager, the window
// overview and quitting (the profile rows act as the status menu's do). The
// windows, indicator and command rows are the desktop's own.
class AppMenuServices final : public DockSlotMenus::Link {
public:
    // "Show All Windows" opens `overview`, the dock's own; both outlive this.
    AppMenuServices(HarbexStatusMenu& statusMenu, WindowOverviewController& overview)
        : statusMenu(statusMenu), overview(overview) {}

    void confirmMode(DockMode mode, std::function<void(std::optional<DockPosition>)> done) override;
    void confirmPosition(DockPosition position, DockMode mode,
                         std::function<void(std::optional<DockMode>)> done) override;
    void revealInFinder(const std::string& path) override;
    void customizeIcon(const std::string& path, const std::string& name) override;
    void showAllWindows(const RunningApplicationRef& app) override;
    void showSettings() override;
    void editProfile(const UUID& profile) override;
    void newProfile(const std::optional<std::string>& preset) override;
    void shareAIUsage() override;
    void quitApplication() override;
    DockMenu applicationMenu() override;

private:
    HarbexStatusMenu& statusMenu;
    WindowOverviewController& overview;
};

} // namespace harbex
