/*
 * Connects the dock to its widget popup: one part assembles the controller with its Qt host and
 * dock model home, another turns a clicked tile into a toggle, and the last opens a system
 * monitor. Opening the monitor reaches the popup only through a posted close request, so it needs
 * no reference to the controller.
 */
#include "Widgets/Framework/Views/WidgetPopups.h"

#include "Foundation/NotificationCenter.h"
#include "Platform/DesktopSettingsPages.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Widgets/Framework/Views/DockWidgetHome.h"
#include "Widgets/Framework/Views/QtWidgetPopupHost.h"

#include <QGuiApplication>
#include <QScreen>

#include <filesystem>

namespace harbex {

std::unique_ptr<WidgetPopupController> WidgetPopups::make(DockModel& model, std::function<double()> iconSize,
                                                          std::function<DockGlassStyle()> glass,
                                                          std::function<void(DockWidgetKind)> disableMenuBarSegment) {
    // screenFrame stays unset, so the host flips frames with the primary screen's height, the same
    // height toggleFromTile uses.
    auto host = std::make_shared<QtWidgetPopupHost>(QtWidgetPopupHost::Options{
        .glass = std::move(glass),
        .openActivityMonitor = [] { ActivityMonitor::open(); },
    });
    return std::make_unique<WidgetPopupController>(host, dockWidgetHome(model, std::move(disableMenuBarSegment)),
                                                   std::move(iconSize));
}

void WidgetPopups::toggleFromTile(WidgetPopupController& popups, const WidgetConfiguration& widget, Rect tile,
                                  DockPlacement placement, bool showingSettings) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double height = screen ? screen->geometry().height() : 0;
    // Flipping measures from the bottom: on a screen 1080 high, a tile at y 1000 with height 60
    // gets y 1080 - 1060 = 20.
    popups.toggle(widget, QtWidgetPopupHost::flipped(tile, height), placement, QtWidgetPopupHost::primaryVisibleFrame(),
                  showingSettings);
}

namespace ActivityMonitor {

void open() {
    // On the desktop its own system monitor stands for Activity Monitor.
    if (PlatformWorld::isDesktop()) {
        // The popup is asked to close only if the page opened.
        if (DesktopSettingsPages::open(DesktopSettingsPages::Page::systemMonitor))
            NotificationCenter::shared().post(WidgetPopupController::closeRequest);
        return;
    }
    const std::string path = SystemPaths::resolve(bundlePath);
    std::error_code error;
    // With the error code overload a failed lookup does not throw; it counts as not installed.
    if (!std::filesystem::is_directory(path, error))
        return; // not installed: the popup stays open
    Workspace::shared().openApplication(path, OpenConfiguration{}, [](RunningApplicationRef, std::optional<Error>) {});
    NotificationCenter::shared().post(WidgetPopupController::closeRequest);
}

} // namespace ActivityMonitor

} // namespace harbex
