/*
 * Reorders the overview's windows and works out their grid. During a drag, move rearranges the
 * list, and commitOrder then hands the resulting ids to the window store. The grid frames are
 * computed on each call from the aspect ratios and the current size.
 */
#include "Dock/Window/WindowOverviewModel.h"

#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/OverviewLayout.h"
#include "Dock/Window/WindowPreviewCardModel.h"

namespace harbex {

void WindowOverviewModel::move(std::uint32_t dragged, std::uint32_t target) {
    auto list = windows.get();
    // Assigned only when moveItem reports a change, so a move without effect publishes nothing.
    if (moveItem(list, dragged, target, [](const Window& w) { return w.target.id; }))
        windows = std::move(list);
}

void WindowOverviewModel::commitOrder(AppWindowStore& store) {
    const auto& list = windows.get();
    if (list.empty())
        return;
    std::vector<std::uint32_t> order;
    for (const auto& window : list)
        order.push_back(window.target.id);
    // The first window's pid stands for the whole list, which must therefore belong to one app.
    store.setOrder(list.front().target.pid, order);
}

void WindowOverviewModel::commitOrder() { commitOrder(AppWindowStore::shared()); }

std::vector<Rect> WindowOverviewModel::frames() const {
    std::vector<double> aspects;
    for (const auto& window : windows.get())
        aspects.push_back(window.aspect);
    return OverviewLayout::gridFrames(aspects, size.get());
}

} // namespace harbex
