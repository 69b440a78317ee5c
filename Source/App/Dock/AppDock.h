#pragma once

#include "App/Dock/AppLayoutHistory.h"
#include "App/Dock/DesktopAppearance.h"
#include "App/Dock/DockRootInputsSource.h"
#include "App/Dock/DockTilePopups.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockModelServices.h"
#include "Dock/Views/Panel/DockPanelHost.h"

#include <memory>

namespace harbex {

class FolderPopupController;
class WidgetPopupController;

// The application's side of the dock, made before the dock itself: the model
// and its layout history, the desktop's look, and what the dock's floor cannot
// make (the root view's inputs with the widget cards, the overview that keeps
// out of the settings window's way, the popups beside a tile).
class AppDockParts : public DockPanelHost::AppSide, private DockTilePopups::Link {
protected:
    AppDockParts(Workspace& workspace, DockModelServices services, DockPanelHost::Shell& shell);
    ~AppDockParts();

    std::unique_ptr<DockPanelRoot> makeRoot(const DockPanelRoot::Parts& parts) override;
    std::unique_ptr<WindowOverviewController> makeOverview(const QWidget& panel,
                                                           std::function<std::optional<Rect>()> band,
                                                           std::function<std::optional<ScreenInfo>()> screen) override;
    void toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings) override;
    void toggleFolderPopup(const DizeDoem& folder) override;

    // The popups beside a tile, made once the dock stands.
    void joinTilePopups(DockPanelHost& dock);
    void leaveTilePopups();

    DockModel dockModel;
    AppLayoutHistory modelHistory;
    DockPanelHost::Shell& appShell;
    // The glass and the tints that follow the system start from the desktop's look.
    DesktopAppearance desktopLook;
    DockRootInputsSource* madeRoot = nullptr;
    std::unique_ptr<DockTilePopups> tilePopups;

private:
    std::optional<Rect> tileOnScreen(const std::string& slotID) const override;
    std::optional<std::string> slotOfItem(const std::string& itemID) const override;
    Rect launcherAreaOnScreen() const override;
    void showSettings() override { appShell.showSettings(); }

    DockPanelHost* joined = nullptr;
};

// The application's dock: the dock of the dock's floor with the parts only
// the application can make, and what it reaches of them. Main thread only.
class AppDock final : private AppDockParts, public DockPanelHost {
public:
    AppDock(Workspace& workspace, DockModelServices services, Shell& shell, bool hidden);
    ~AppDock() override;

    // Opens or closes a widget's popup beside its tile (a click on its card),
    // or on its settings ("More Options…").
    void toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings = false) override {
        AppDockParts::toggleWidgetPopup(widget, showingSettings);
    }
    // The widget popup's controller, made at the first click; none before.
    WidgetPopupController* widgetPopups() { return tilePopups->widgetPopups(); }
    // The same controller, made now when nothing has opened it yet (the
    // menu-bar strip's segments open their popups through it too).
    WidgetPopupController& widgetPopupController() { return tilePopups->widgetPopupController(); }
    // Opens or closes a folder tile's popup beside it (a click on the tile).
    void toggleFolderPopup(const DizeDoem& folder) override { AppDockParts::toggleFolderPopup(folder); }
    // The folder popup's controller, made at the first folder click; none before.
    FolderPopupController* folderPopups() { return tilePopups->folderPopups(); }
    // What the root view is built from.
    const DockRootInputsSource& rootInputsSource() const { return *madeRoot; }
    DockRootInputsSource& rootInputsSource() { return *madeRoot; }
};

} // namespace harbex
