/*
 * Opens the widget popup and the folder popup beside a dock tile. Each controller is made on first
 * use, reports its visibility to the dock's popups and is registered there through a small link
 * whose close() forwards to it. A toggle then asks the dock where the tile is on screen and does
 * nothing when there is none. The destructor undoes the registration, so the dock's popups must
 * outlive this object.
 */
#include "App/Dock/DockTilePopups.h"

#include "Dock/Core/DizeDoem.h"
#include "Dock/Folders/Views/FolderPopups.h"
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Views/Panel/DockPopups.h"
#include "UI/Qt/Windows.h"
#include "Widgets/Framework/Views/WidgetPopups.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace harbex {

namespace {

// The widget popup as one of the dock's popups: the dock closes it when it goes away.
struct WidgetPopupLink final : DockPopup {
    explicit WidgetPopupLink(WidgetPopupController& popups) : popups(popups) {}
    void close() override { popups.close(); }
    WidgetPopupController& popups;
};

// The folder popup as one of the dock's popups.
struct FolderPopupLink final : DockPopup {
    explicit FolderPopupLink(FolderPopupController& popups) : popups(popups) {}
    void close() override { popups.close(); }
    FolderPopupController& popups;
};

} // namespace

DockTilePopups::DockTilePopups(DockModel& model, DockPopups& popups, const DockInteractionState& state,
                               const ui::Panel& panel, Link& dock)
    : model(model), popups(popups), state(state), panel(panel), dock(dock) {}

// The callback goes first, so that closing here reports nothing to `popups`. Each link is removed
// while it and its controller still exist, since the link refers to the controller.
DockTilePopups::~DockTilePopups() {
    if (folderPopups_) {
        folderPopups_->onVisibilityChange = nullptr;
        folderPopups_->close();
        popups.remove(*folderPopupLink);
    }
    folderPopups_.reset();
    if (widgetPopups_) {
        widgetPopups_->onVisibilityChange = nullptr;
        widgetPopups_->close();
        popups.remove(*widgetPopupLink);
    }
    widgetPopups_.reset();
}

WidgetPopupController& DockTilePopups::widgetPopupController() {
    if (!widgetPopups_) {
        // The first two callbacks read `state` at each call, so a later icon size or glass reaches
        // a controller that already exists.
        widgetPopups_ = WidgetPopups::make(
            model, [&state = state] { return state.metrics.get().iconSize; },
            [&state = state] { return state.glass.get(); },
            [](DockWidgetKind kind) { MenuBarWidgetStore::shared().setEnabled(MenuBarItemKind{kind}, false); });
        widgetPopups_->onVisibilityChange = [this](bool shown) { popups.report("widget", shown); };
        widgetPopupLink = std::make_unique<WidgetPopupLink>(*widgetPopups_);
        popups.add(*widgetPopupLink);
    }
    return *widgetPopups_;
}

void DockTilePopups::toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings) {
    // Called for its effect: `widgetPopups_` must exist before it is dereferenced below.
    widgetPopupController();
    const auto tile = dock.tileOnScreen(widget.id.uuidString());
    if (!tile)
        return;
    WidgetPopups::toggleFromTile(*widgetPopups_, widget, *tile, state.placement.get(), showingSettings);
}

void DockTilePopups::toggleFolderPopup(const DizeDoem& folder) {
    if (!folderPopups_) {
        const QWidget* dockPanel = &panel;
        // The double-click interval comes in milliseconds and is passed in seconds: 400 becomes
        // 0.4, where an integer division would give 0. It is read once, when the controller is
        // made.
        folderPopups_ = FolderPopups::make(
            model, [this] { dock.showSettings(); }, {},
            double(QGuiApplication::styleHints()->mouseDoubleClickInterval()) / 1000,
            [dockPanel](const QWidget* window) -> std::optional<FolderPopupMouseDown::Where> {
                if (window == dockPanel)
                    return FolderPopupMouseDown::Where::dockPanel;
                return std::nullopt;
            });
        folderPopups_->onVisibilityChange = [this](bool shown) { popups.report("folder", shown); };
        folderPopupLink = std::make_unique<FolderPopupLink>(*folderPopups_);
        popups.add(*folderPopupLink);
    }
    const auto slotID = dock.slotOfItem(folder.id);
    if (!slotID)
        return;
    const auto tile = dock.tileOnScreen(*slotID);
    if (!tile)
        return;
    // The tile is shown as open only when toggle() returns true, and under the slot's id, which
    // can differ from the folder's.
    if (folderPopups_->toggle(folder.id, *tile, state.placement.get(), dock.launcherAreaOnScreen()))
        popups.showOpenTile(*slotID, "folder");
}

} // namespace harbex
