/*
 * Applies a reorder drag to the published previews and hands the resulting ids to the window
 * store.
 */
#include "Dock/Window/WindowPreviewCardModel.h"

#include "Dock/Window/AppWindowStore.h"

namespace harbex {

void WindowPreviewCardModel::move(std::uint32_t dragged, std::uint32_t target) {
    auto list = previews.get();
    // An unknown id, or a drop on itself, leaves the published list alone.
    if (moveItem(list, dragged, target, [](const WindowPreview& p) { return p.target.id; }))
        previews = std::move(list);
}

void WindowPreviewCardModel::commitOrder(AppWindowStore& store) {
    const auto& list = previews.get();
    if (list.empty())
        return;
    std::vector<std::uint32_t> order;
    for (const auto& preview : list)
        order.push_back(preview.target.id);
    // The first preview's pid stands for the whole list.
    store.setOrder(list.front().target.pid, order);
}

void WindowPreviewCardModel::commitOrder() { commitOrder(AppWindowStore::shared()); }

} // namespace harbex
