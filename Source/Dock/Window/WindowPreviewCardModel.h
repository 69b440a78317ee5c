#pragma once

#include "Dock/Window/AppWindowTarget.h"
#include "Dock/Window/WindowImage.h"
#include "Dock/Window/WindowRoster.h"
#include "Foundation/Published.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AppWindowStore;

// One window of the preview card.
struct WindowPreview {
    AppWindowTarget target;
    WindowImageRef image;
    bool operator==(const WindowPreview& other) const { return target == other.target && image == other.image; }
};

// What the hover card draws: the app and its windows in display order, and the
// reorder drag in progress. Main thread only.
class WindowPreviewCardModel {
public:
    static constexpr std::size_t shownLimit = 4;

    Published<std::optional<std::string>> path;
    Published<std::string> appName;
    Published<std::optional<std::string>> appIcon; // the app's bundle path
    Published<std::vector<WindowPreview>> previews;
    Published<WindowDrag> drag;
    std::map<std::uint32_t, Rect> frames; // each visible thumbnail, in the thumbnail row's space
    std::function<void(const WindowPreview&)> onSelect = [](const WindowPreview&) {};

    // The dragged window takes the place the target had.
    void move(std::uint32_t dragged, std::uint32_t target);
    // Hands the order of every preview to the window store.
    void commitOrder(AppWindowStore& store);
    void commitOrder();
};

// Whether a card is on screen, for the dock panel, which keeps itself revealed meanwhile.
class PreviewPresence {
public:
    Published<bool> shown{false};
    DockPlacement placement = DockPlacement::bottom;
};

// Moves the item with id `dragged` to the place of `target` in a list identified by `idOf`.
template <class Item, class IdOf>
bool moveItem(std::vector<Item>& items, std::uint32_t dragged, std::uint32_t target, IdOf idOf) {
    std::optional<std::size_t> from, to;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!from && idOf(items[i]) == dragged)
            from = i;
        if (!to && idOf(items[i]) == target)
            to = i;
    }
    if (!from || !to || *from == *to)
        return false;
    Item item = std::move(items[*from]);
    items.erase(items.begin() + std::ptrdiff_t(*from));
    items.insert(items.begin() + std::ptrdiff_t(*to), std::move(item));
    return true;
}

} // namespace harbex
