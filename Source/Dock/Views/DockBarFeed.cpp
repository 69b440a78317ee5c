/*
 * Turns the dock model and the interaction state into placed slots. Changes to the items, pinned
 * order, widgets, folders, metrics, placement or slot settings only mark the slots stale, so
 * several in a row cost one rebuild, at the next place(). The window size, cursor, magnification
 * and centre are read at each place() and need no rebuild.
 */
#include "Dock/Views/DockBarFeed.h"

#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"

namespace harbex {

DockBarFeed::DockBarFeed(DockModel& model, const DockInteractionState& state, DockSlotSettings settings)
    : model(model), state(state), anchors(DockFolderAnchor::of(model.folders.folders.get())),
      settings(std::move(settings)) {
    // The observers hold a bare this, so none may run once the feed is gone.
    auto markStale = [this] { stale = true; };
    subscriptions.push_back(model.items.observeDidChange([markStale](const auto&) { markStale(); }));
    subscriptions.push_back(model.pinnedOrder.observeDidChange([markStale](const auto&) { markStale(); }));
    subscriptions.push_back(model.widgets.observeDidChange([markStale](const auto&) { markStale(); }));
    subscriptions.push_back(state.metrics.observeDidChange([markStale](const auto&) { markStale(); }));
    subscriptions.push_back(state.placement.observeDidChange([markStale](const auto&) { markStale(); }));
    subscriptions.push_back(model.folders.folders.observeDidChange([this](const auto& folders) {
        // The anchors are derived here, not in rebuild(), so they are recomputed only when the
        // folders change.
        anchors = DockFolderAnchor::of(folders);
        stale = true;
    }));
}

void DockBarFeed::setSettings(const DockSlotSettings& now) {
    // Only the settings the slots depend on; any other setting leaves them be.
    if (now == settings)
        return;
    settings = now;
    stale = true;
}

void DockBarFeed::rebuild() {
    const DockSlotInput input{model.items.get(), model.pinnedOrder.get(), model.widgets.get(), model.trashURL, anchors,
                              settings};
    bar_.rebuild(input, state.metrics.get(), state.placement.get());
    stale = false;
}

const DockLayout& DockBarFeed::place() {
    if (stale)
        rebuild();
    const DockGeometry geometry{state.placement.get(), state.windowSize.get()};
    return bar_.place(geometry.axisLength(), state.cursor.peek(), state.magnifyAmount.peek(), state.alongCenter.get());
}

// Answers from the bar as it stands, without rebuilding: a pending change counts only after the
// next place().
std::optional<std::size_t> DockBarFeed::hoveredSlot() const {
    const auto cursor = state.cursor.get();
    if (!cursor)
        return std::nullopt;
    return bar_.slotAt(*cursor);
}

} // namespace harbex
