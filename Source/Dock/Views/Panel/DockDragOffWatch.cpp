#include "Dock/Views/Panel/DockDragOffWatch.h"

#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockPointerRules.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DragGhost.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Services.h"

namespace harbex {

DockDragOffWatch::DockDragOffWatch(Dock dock) : dock(std::move(dock)) {}

DockDragOffWatch::~DockDragOffWatch() { timer.invalidate(); }

void DockDragOffWatch::watch(const std::string& id) {
    timer.invalidate();
    dragOff.reset();
    watchedID.reset();
    DockModel* model = &dock.model;
    const bool removable = DockDragOff::isRemovable(id, [model](std::string_view itemID) -> std::optional<bool> {
        for (const DizeDoem& item : model->items.get()) {
            if (item.id == itemID)
                return item.isPinned;
        }
        return std::nullopt;
    });
    if (!removable)
        return;
    watchedID = id;
    timer = MainQueue::shared().scheduleRepeating(1.0 / 60, 0, [this] { step(); });
}

void DockDragOffWatch::step() {
    DockModel& model = dock.model;
    if (!watchedID || model.draggingID.get() != watchedID) {
        timer.invalidate();
        watchedID.reset();
        return;
    }
    const DockInteractionState& state = dock.state;
    const Date now = MainQueue::shared().now();
    if (ui::Services::shared().pointer().pressedButtons() & ui::leftButton) {
        const Point at = ui::Services::shared().pointer().location();
        const Point up{at.x, dock.screenTop() - at.y};
        const Rect bar = DockPointerRules::dockRect(dock.controller.panelFrame(), state.topInset.get());
        const DockCoordinates coordinates = dockCoordinates(state.placement.get(), up, bar);
        const DockGeometry geometry{state.placement.get(), state.windowSize.get()};
        const DockLayout layout =
            DockLayoutEngine::layout(dock.feed.bar().slots(), state.metrics.get(), geometry.axisLength(),
                                     state.cursor.get(), state.magnifyAmount.get(), state.alongCenter.get());
        const auto change =
            dragOff.step(coordinates, layout.barStart, layout.barEnd, state.metrics.get().iconSize, now);
        if (change == DockDragOff::Change::none)
            return;
        dock.ghost.setRemoving(change == DockDragOff::Change::armed);
        dock.armed(change == DockDragOff::Change::armed);
        return;
    }
    // Let go while still dragging this tile.
    timer.invalidate();
    const std::string id = *watchedID;
    watchedID.reset();
    if (!dragOff.isArmed())
        return;
    dragOff.reset();
    model.draggingID = std::nullopt;
    model.removeFromDock(id);
    dock.ghost.vanish();
    dock.armed(false);
}

} // namespace harbex
