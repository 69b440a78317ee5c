/*
 * Polls the pointer while a tile is dragged and removes the tile if the button goes up while the
 * removal is armed. watch starts a repeating timer for one removable tile, and each step feeds the
 * pointer's place relative to the bar to dragOff, which decides when to arm or disarm. The ghost
 * and the dock hear of changes only. The watch ends when the button is released or the model's
 * dragged tile is no longer this one.
 */
#include "Dock/Views/Panel/DockDragOffWatch.h"

#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockPointerRules.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DragGhost.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Services.h"

namespace harbex {

DockDragOffWatch::DockDragOffWatch(DockModel& model, const DockInteractionState& state, DockBarFeed& feed,
                                   DockPanelController& controller, DragGhost& ghost, Link& dock)
    : model(model), state(state), feed(feed), controller(controller), ghost(ghost), dock(dock) {}

// The timer's callback holds a bare this, so it must not outlive the object.
DockDragOffWatch::~DockDragOffWatch() { timer.invalidate(); }

void DockDragOffWatch::watch(const std::string& id) {
    timer.invalidate();
    dragOff.reset();
    watchedID.reset();
    DockModel* model = &this->model;
    // An id that isn't among the items gives no value, which is distinct from an item that is
    // there but not pinned.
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
    // The drag ended or passed to another tile by some other way, so the watch stops without
    // removing anything.
    if (!watchedID || model.draggingID.get() != watchedID) {
        timer.invalidate();
        watchedID.reset();
        return;
    }
    const Date now = MainQueue::shared().now();
    if (ui::Services::shared().pointer().pressedButtons() & ui::leftButton) {
        const Point at = ui::Services::shared().pointer().location();
        // The pointer service's y runs down, while the panel's frame and the bar use y up.
        const Point up{at.x, dock.screenTop() - at.y};
        const Rect bar = DockPointerRules::dockRect(controller.panelFrame(), state.topInset.get());
        const DockCoordinates coordinates = dockCoordinates(state.placement.get(), up, bar);
        const DockGeometry geometry{state.placement.get(), state.windowSize.get()};
        // The layout is computed afresh at each step because the cursor and the magnification
        // shift the bar's ends, from which the distance is judged.
        const DockLayout layout =
            DockLayoutEngine::layout(feed.bar().slots(), state.metrics.get(), geometry.axisLength(), state.cursor.get(),
                                     state.magnifyAmount.get(), state.alongCenter.get());
        const auto change =
            dragOff.step(coordinates, layout.barStart, layout.barEnd, state.metrics.get().iconSize, now);
        if (change == DockDragOff::Change::none)
            return;
        ghost.setRemoving(change == DockDragOff::Change::armed);
        dock.dragOffArmingChanged(change == DockDragOff::Change::armed);
        return;
    }
    // Let go while still dragging this tile.
    timer.invalidate();
    // Copied before the watch is cleared, as the removal below still needs the id.
    const std::string id = *watchedID;
    watchedID.reset();
    // Released without arming: the model keeps both the tile and its dragged id, and this class
    // does nothing more.
    if (!dragOff.isArmed())
        return;
    dragOff.reset();
    // The drag is ended in the model before the item is removed, so the dragged id doesn't name a
    // tile that is gone.
    model.draggingID = std::nullopt;
    model.removeFromDock(id);
    ghost.vanish();
    dock.dragOffArmingChanged(false);
}

} // namespace harbex
