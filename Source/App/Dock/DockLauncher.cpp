/*
 * Joins the launcher's controller to the dock in both directions. The host opens and closes the
 * launcher as one of its popups, and the controller reports each change of visibility back to the
 * host. The controller's questions and commands come in through the private LauncherDock base and
 * are passed on to the dock model, the profile store, the workspace or the trasher. Rectangles are
 * flipped on their way from the host to the controller.
 */
#include "App/Dock/DockLauncher.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppTrasher.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Dock/System/AppQuitter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Search/SpotlightSearch.h"
#include "UI/Services.h"

#include <algorithm>

namespace harbex {

namespace {

// Move to Trash as the dock runs it: a running app is asked to quit the way the
// dock's own Quit asks, and the launcher's list follows the move.
AppTrasher::Services trasher(AppLibrary& library) {
    // Starts from the standard services and replaces two. The refresh holds the library by
    // reference, so the library has to outlive any use of these services.
    AppTrasher::Services services = AppTrasher::Services::standard();
    services.quit = [](const RunningApplicationRef& app) { return AppQuitter::quit(app); };
    services.refreshLibrary = [&library] { library.refresh(); };
    return services;
}

} // namespace

DockLauncher::DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems)
    : DockLauncher(host, std::move(profileItems), AppLibrary::shared(), AppUsage::shared()) {}

DockLauncher::DockLauncher(DockPanelHost& host, std::function<std::vector<ui::MenuItem>()> profileItems,
                           AppLibrary& library, AppUsage& usage, std::shared_ptr<LauncherSettingsStore> settings)
    : host(host), library(library), profileRows(std::move(profileItems)) {
    LaunchpadController::Services s;
    s.window = std::make_unique<QtLauncherWindow>();
    s.library = &library;
    s.usage = &usage;
    s.defaults = UserDefaults::standard();
    s.settings = std::move(settings);
    // The whole Mac: the file-name index and the metadata query.
    s.makeSearch = [] { return std::make_unique<SpotlightSearch>(); };
    // The base is private, so the conversion to it has to happen here, inside the class;
    // make_unique could not do it from *this.
    LauncherDock& dock = *this;
    controller_ = std::make_unique<LaunchpadController>(std::move(s), dock);
    // Plain `host` would name the constructor's parameter, which is not captured; `this->host` is
    // the member.
    controller_->onVisibilityChange = [this](bool visible) { this->host.popup(popupName, visible); };
    // Registered last, because close() goes straight to controller_, which must exist by the time
    // the host can call it.
    host.addPopup(*this);
}

DockLauncher::~DockLauncher() {
    host.removePopup(*this);
    // The controller is destroyed after this body runs, so clearing the callback keeps its
    // teardown from reporting to a host this popup has already left.
    controller_->onVisibilityChange = nullptr;
}

void DockLauncher::toggle() {
    // Read before toggling: the tile is marked open only on a change from closed to open, not when
    // the toggle closes the launcher or leaves it closed.
    const bool wasVisible = controller_->isVisible();
    // The launcher's window lives in the window system's coordinates.
    const Rect tile = host.flipped(host.popupAnchor(tileID).value_or(Rect()));
    // When the host has no anchor for the tile, the tile's rectangle comes from flipping an empty
    // one, and the launcher is toggled all the same.
    controller_->toggle(host.flipped(host.launcherArea()), tile);
    if (!wasVisible && controller_->isVisible())
        host.showOpenTile(tileID, popupName);
}

void DockLauncher::close() { controller_->close(); }

bool DockLauncher::isVisible() const { return controller_->isVisible(); }

void DockLauncher::prepare() { controller_->prepare(host.flipped(host.launcherArea())); }

bool DockLauncher::isPinnedInDock(const std::string& appID) {
    const auto& pinned = host.model().pinnedOrder.get();
    return std::find(pinned.begin(), pinned.end(), appID) != pinned.end();
}

bool DockLauncher::hasDockFolder(const UUID& launcherFolder) {
    return host.model().dockFolder(launcherFolder).has_value();
}

void DockLauncher::pin(const std::string& url) { host.model().pin(url); }

void DockLauncher::removeFromDock(const std::string& id) { host.model().removeFromDock(id); }

// Looked up again when chosen: the menu may have stood open while the dock changed.
void DockLauncher::removeDockFolder(const UUID& launcherFolder) {
    DockModel& model = host.model();
    // The tile's id is built from the dock folder's own id, not from the launcher folder's, hence
    // the lookup. With no such dock folder nothing is removed.
    if (const auto folder = model.dockFolder(launcherFolder))
        model.removeFolder("folder:" + folder->id.uuidString());
}

void DockLauncher::keepFolder(const LauncherFolder& folder) { host.model().keepFolder(folder, std::nullopt); }

std::string DockLauncher::folderName(const std::vector<std::string>& apps) { return DockModel::folderName(apps); }

bool DockLauncher::keepsItemsOnUngroup() { return DockModel::keepsItemsOnUngroup(); }

std::vector<ui::MenuItem> DockLauncher::profileItems() {
    // Calling an empty std::function throws, so a launcher made without profile rows gets an empty
    // list.
    return profileRows ? profileRows() : std::vector<ui::MenuItem>{};
}

LauncherDock::Profile DockLauncher::activeProfile() {
    const DockProfile active = DockProfileStore::shared().active();
    return Profile{active.name, DockTint::profileColor(active.color)};
}

void DockLauncher::revealInFinder(const std::string& url) { Workspace::shared().reveal(url); }

void DockLauncher::customizeIcon(const std::string& path, const std::string& name) {
    AppIconEditorWindow::show(path, name);
}

std::optional<std::string> DockLauncher::trashBlocker(const AppEntry& entry) {
    // The check and the move below build their services the same way, so both work with the same
    // quit and refresh steps.
    return AppTrasher::blocker(entry, trasher(library));
}

void DockLauncher::moveToTrash(const AppEntry& entry) { AppTrasher::moveToTrash(entry, trasher(library)); }

// Any pointer button counts here, not just the left one.
bool DockLauncher::buttonsPressed() { return ui::Services::shared().pointer().pressedButtons() != ui::noButton; }

} // namespace harbex
