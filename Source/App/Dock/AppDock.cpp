/*
 * Joins the application's own parts to the dock's panel host. AppDock inherits AppDockParts before
 * DockPanelHost, so the model and the history exist when the host is constructed and outlive it.
 * The tile popups need a finished host, so they are joined in AppDock's constructor body and
 * dropped first in its destructor.
 */
#include "App/Dock/AppDock.h"

#include "App/Dock/DockOverview.h"
#include "App/Dock/DockRootInputsSource.h"
#include "Dock/Layout/DockAnchors.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Window/Views/WindowOverviewController.h"

namespace harbex {

AppDockParts::AppDockParts(Workspace& workspace, DockModelServices services, DockPanelHost::Shell& shell)
    : dockModel(workspace, std::move(services)), modelHistory(dockModel), appShell(shell), desktopLook([this] {
          // The look can report a change while no dock is joined, before joinTilePopups() or after
          // leaveTilePopups(); such a change is ignored.
          if (joined)
              joined->updateGlass();
      }) {}

AppDockParts::~AppDockParts() = default;

std::unique_ptr<DockPanelRoot> AppDockParts::makeRoot(const DockPanelRoot::Parts& parts) {
    auto made = std::make_unique<DockRootInputsSource>(parts);
    // The caller owns the root inputs; this plain pointer lets rootInputsSource() reach them, so
    // that method needs makeRoot() to have run.
    madeRoot = made.get();
    return made;
}

std::unique_ptr<WindowOverviewController>
AppDockParts::makeOverview(const QWidget& panel, std::function<std::optional<Rect>()> band,
                           std::function<std::optional<ScreenInfo>()> screen) {
    return DockOverview::make(panel, std::move(band), std::move(screen));
}

void AppDockParts::toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings) {
    if (tilePopups)
        tilePopups->toggleWidgetPopup(widget, showingSettings);
}

void AppDockParts::toggleFolderPopup(const DizeDoem& folder) {
    if (tilePopups)
        tilePopups->toggleFolderPopup(folder);
}

void AppDockParts::joinTilePopups(DockPanelHost& dock) {
    // Set before the popups are made, because the Link methods they are given dereference it
    // without a check.
    joined = &dock;
    tilePopups = std::make_unique<DockTilePopups>(dockModel, dock.dockPopups(), dock.state(), dock.panel(),
                                                  static_cast<DockTilePopups::Link&>(*this));
}

void AppDockParts::leaveTilePopups() {
    // The popups are destroyed while the dock is still joined, so a Link call made as they go
    // still finds it.
    tilePopups.reset();
    joined = nullptr;
}

std::optional<Rect> AppDockParts::tileOnScreen(const std::string& slotID) const {
    const auto anchor = joined->popupAnchor(slotID);
    if (!anchor)
        return std::nullopt;
    return joined->flipped(*anchor);
}

std::optional<std::string> AppDockParts::slotOfItem(const std::string& itemID) const {
    return DockAnchors::itemSlotID(joined->feed().bar().slots(), itemID);
}

Rect AppDockParts::launcherAreaOnScreen() const { return joined->flipped(joined->launcherArea()); }

AppDock::AppDock(Workspace& workspace, DockModelServices services, Shell& shell, bool hidden)
    : AppDockParts(workspace, std::move(services), shell),
      DockPanelHost(workspace, dockModel, modelHistory.history(), shell, static_cast<DockPanelHost::AppSide&>(*this),
                    hidden) {
    joinTilePopups(*this);
}

// The popups beside the tiles go first: they leave the dock's popups as they go.
AppDock::~AppDock() { leaveTilePopups(); }

} // namespace harbex
