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

DockTilePopups::DockTilePopups(Dock dock) : dock(std::move(dock)) {}

DockTilePopups::~DockTilePopups() {
    if (folderPopups_) {
        folderPopups_->onVisibilityChange = nullptr;
        folderPopups_->close();
        dock.popups.remove(*folderPopupLink);
    }
    folderPopups_.reset();
    if (widgetPopups_) {
        widgetPopups_->onVisibilityChange = nullptr;
        widgetPopups_->close();
        dock.popups.remove(*widgetPopupLink);
    }
    widgetPopups_.reset();
}

WidgetPopupController& DockTilePopups::widgetPopupController() {
    if (!widgetPopups_) {
        const DockInteractionState& state = dock.state;
        widgetPopups_ = WidgetPopups::make(
            dock.model, [&state] { return state.metrics.get().iconSize; }, [&state] { return state.glass.get(); },
            [](DockWidgetKind kind) { MenuBarWidgetStore::shared().setEnabled(MenuBarItemKind{kind}, false); });
        widgetPopups_->onVisibilityChange = [this](bool shown) { dock.popups.report("widget", shown); };
        widgetPopupLink = std::make_unique<WidgetPopupLink>(*widgetPopups_);
        dock.popups.add(*widgetPopupLink);
    }
    return *widgetPopups_;
}

void DockTilePopups::toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings) {
    widgetPopupController();
    const auto tile = dock.tile(widget.id.uuidString());
    if (!tile)
        return;
    WidgetPopups::toggleFromTile(*widgetPopups_, widget, *tile, dock.state.placement.get(), showingSettings);
}

void DockTilePopups::toggleFolderPopup(const DizeDoem& folder) {
    if (!folderPopups_) {
        const QWidget* dockPanel = &dock.panel;
        folderPopups_ = FolderPopups::make(
            dock.model, dock.showSettings, {}, double(QGuiApplication::styleHints()->mouseDoubleClickInterval()) / 1000,
            [dockPanel](const QWidget* window) -> std::optional<FolderPopupMouseDown::Where> {
                if (window == dockPanel)
                    return FolderPopupMouseDown::Where::dockPanel;
                return std::nullopt;
            });
        folderPopups_->onVisibilityChange = [this](bool shown) { dock.popups.report("folder", shown); };
        folderPopupLink = std::make_unique<FolderPopupLink>(*folderPopups_);
        dock.popups.add(*folderPopupLink);
    }
    const auto slotID = dock.slotOfItem(folder.id);
    if (!slotID)
        return;
    const auto tile = dock.tile(*slotID);
    if (!tile)
        return;
    if (folderPopups_->toggle(folder.id, *tile, dock.state.placement.get(), dock.launcherArea()))
        dock.popups.showOpenTile(*slotID, "folder");
}

} // namespace harbex
