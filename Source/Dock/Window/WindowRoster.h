#pragma once

#include "Foundation/Geometry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// One app's windows in their display order: each listing is merged in so that
// windows keep their places, and the user's own order is kept once set.
struct WindowRoster {
    struct Window {
        std::uint32_t id = 0;
        std::string title;
        bool isOnScreen = false;
        bool isMinimized = false;
        Rect bounds;
        bool operator==(const Window&) const = default;
    };

    std::vector<Window> windows;
    bool isUserOrdered = false;

    std::vector<std::uint32_t> ids() const;
    // Merges a listing: `existing` is every number the window server still lists
    // for the app, `real` the windows that pass the listing's filters. True when
    // the ids changed.
    bool update(const std::set<std::uint32_t>& existing, const std::vector<Window>& real);
    // The user's order: named windows first, in the order given, then the rest.
    void setOrder(const std::vector<std::uint32_t>& order);

    bool operator==(const WindowRoster&) const = default;
};

namespace WindowOrdering {
// Moves the first item for which `isFocused` holds to the front.
template <class Item, class Predicate>
std::vector<Item> focusedFirst(std::vector<Item> items, Predicate isFocused) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!isFocused(items[i]))
            continue;
        if (i == 0)
            return items;
        Item item = std::move(items[i]);
        items.erase(items.begin() + std::ptrdiff_t(i));
        items.insert(items.begin(), std::move(item));
        return items;
    }
    return items;
}
} // namespace WindowOrdering

// A reorder drag over window thumbnails: the dragged window and where the
// pointer is, in the coordinate space of the view that lays the thumbnails out.
struct WindowDrag {
    std::optional<std::uint32_t> id;
    Point location;

    // The window whose frame holds the point (minimum edges in, maximum edges out).
    static std::optional<std::uint32_t> target(Point point, const std::map<std::uint32_t, Rect>& frames);
    bool operator==(const WindowDrag&) const = default;
};

// What the reorder gesture does as the pointer moves; shared by the preview
// card and the overview. The views feed it drag changes and its end.
struct WindowReorder {
    static constexpr double minimumDistance = 8; // points
    // A change of the gesture of item `id` at `location`: the drag's new value,
    // and the window it now lies over when that is another one (to move to).
    static std::optional<std::uint32_t> changed(WindowDrag& drag, std::uint32_t id, Point location,
                                                const std::map<std::uint32_t, Rect>& frames);
};

} // namespace harbex
