#include "App/Dock/DockLauncher.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/Layout/DockTint.h"
#include "Foundation/UserDefaults.h"
#include "Search/SpotlightSearch.h"
#include "UI/Services.h"

#include <algorithm>

namespace harbex {

DockLauncher::DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems) : host(host) {
    DockModel& model = host.model();
    LaunchpadController::Services s;
    s.window = std::make_unique<QtLauncherWindow>();
    s.library = &AppLibrary::shared();
    s.usage = &AppUsage::shared();
    s.defaults = UserDefaults::standard();
    s.makeSearch = [] { return std::make_unique<SpotlightSearch>(SpotlightSearch::Services{}); };
    s.dock.isPinnedInDock = [&model](const std::string& appID) {
        const auto& pinned = model.pinnedOrder.get();
        return std::find(pinned.begin(), pinned.end(), appID) != pinned.end();
    };
    s.dock.hasDockFolder = [](const UUID&) { return false; };
    s.dock.pin = [&model](const std::string& url) { model.pin(url); };
    s.dock.removeFromDock = [&model](const std::string& id) { model.removeFromDock(id); };
    s.dock.removeDockFolder = [](const UUID&) {};
    s.dock.keepFolder = [](const LauncherFolder&) {};
    s.dock.folderName = [](const std::vector<std::string>&) { return std::string("Folder"); };
    s.dock.keepsItemsOnUngroup = [] { return false; };
    s.dock.profileItems = std::move(profileItems);
    s.dock.activeProfile = [] {
        const DockProfile active = DockProfileStore::shared().active();
        return LauncherDock::Profile{active.name, DockTint::profileColor(active.color)};
    };
    s.dock.buttonsPressed = [] { return ui::Services::shared().pointer().pressedButtons() != ui::noButton; };
    controller = std::make_unique<LaunchpadController>(std::move(s));
    controller->onVisibilityChange = [this](bool visible) { this->host.popup(popupName, visible); };
    host.addPopup(*this);
}

DockLauncher::~DockLauncher() {
    host.removePopup(*this);
    controller->onVisibilityChange = nullptr;
}

void DockLauncher::toggle() {
    const bool wasVisible = controller->isVisible();
    // The launcher's window lives in the window system's coordinates.
    const Rect tile = host.flipped(host.popupAnchor(tileID).value_or(Rect()));
    controller->toggle(host.flipped(host.launcherArea()), tile);
    if (!wasVisible && controller->isVisible())
        host.showOpenTile(tileID, popupName);
}

void DockLauncher::close() { controller->close(); }

bool DockLauncher::isVisible() const { return controller->isVisible(); }

void DockLauncher::prepare() { controller->prepare(host.flipped(host.launcherArea())); }

} // namespace harbex
