/*
 * Builds the overview's controller with the dock's band and screen as callbacks, and a test that
 * decides which clicked windows leave the overview open.
 */
#include "App/Dock/DockOverview.h"

#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Qt/Windows.h"

namespace harbex {

std::unique_ptr<WindowOverviewController> DockOverview::make(const QWidget& dockPanel,
                                                             std::function<std::optional<Rect>()> band,
                                                             std::function<std::optional<ScreenInfo>()> screen) {
    WindowOverviewController::Dock dock;
    dock.frame = std::move(band);
    dock.screen = std::move(screen);
    // Only the address is compared, to recognise the dock's own panel.
    const QWidget* panel = &dockPanel;
    dock.keepsOpen = [panel](const QWidget* window, bool secondary) {
        if (SettingsWindowController::keepsPopupsOpen(window))
            return true;
        // A primary click on the panel falls through and, unless a menu window matches, closes the
        // overview.
        if (secondary && window == panel)
            return true;
        // Asked at each click, since menus open and close during the overview's life; every open
        // level is compared, submenus included.
        const DockMenuPresenter& menus = DockMenuPresenter::shared();
        for (int level = 0; level < menus.openLevels(); ++level)
            if (menus.window(level) == window)
                return true;
        return false;
    };
    return std::make_unique<WindowOverviewController>(std::move(dock));
}

} // namespace harbex
