#pragma once

#include "App/Dock/AppDock.h"
#include "Dock/Menus/Slots/Support/BareSlotMenuLink.h"

namespace harbex::testing {

// The application around a dock made alone: no launcher, no settings window,
// menus that reach nothing beyond the model. It counts what the dock asks of it.
class BareDockShell final : public DockPanelHost::Shell {
public:
    void openLauncher() override { ++launcherOpenings; }
    void showSettings() override { ++settingsShown; }
    DockSlotMenus::Link& menuServices() override { return menus; }
    void popupsChanged(bool) override {}
    void firstFrameShown() override { ++firstFrames; }

    int launcherOpenings = 0;
    int settingsShown = 0;
    int firstFrames = 0;
    BareSlotMenuLink menus;
};

} // namespace harbex::testing
