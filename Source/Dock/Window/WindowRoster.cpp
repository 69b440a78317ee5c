/*
 * Merges fresh window listings into one app's ordered roster and works out what a thumbnail drag
 * lies over. The current order of the vector is itself the record: a merge edits entries in place
 * and appends newcomers, while a user's order rebuilds the vector.
 */
#include "Dock/Window/WindowRoster.h"

#include <algorithm>

namespace harbex {

std::vector<std::uint32_t> WindowRoster::ids() const {
    std::vector<std::uint32_t> result;
    result.reserve(windows.size());
    for (const auto& window : windows)
        result.push_back(window.id);
    return result;
}

bool WindowRoster::update(const std::set<std::uint32_t>& existing, const std::vector<Window>& real) {
    const auto before = ids();
    // Roster 7, 3 with existing {3, 5, 9} and real 9, 5 becomes 3, 5, 9: 7 goes, 3 keeps its place
    // and its old record because real lacks it, and the newcomers follow sorted by id.
    std::erase_if(windows, [&](const Window& window) { return !existing.contains(window.id); });
    for (auto& window : windows) {
        auto fresh = std::find_if(real.begin(), real.end(), [&](const Window& w) { return w.id == window.id; });
        if (fresh != real.end())
            window = *fresh;
    }
    const std::set<std::uint32_t> known(before.begin(), before.end());
    std::vector<Window> added;
    for (const auto& window : real) {
        if (known.contains(window.id) || !existing.contains(window.id))
            continue;
        if (std::any_of(added.begin(), added.end(), [&](const Window& w) { return w.id == window.id; }))
            continue;
        added.push_back(window);
    }
    std::sort(added.begin(), added.end(), [](const Window& a, const Window& b) { return a.id < b.id; });
    windows.insert(windows.end(), added.begin(), added.end());
    // Compares ids and their order, so a new title or bounds alone gives false.
    return ids() != before;
}

void WindowRoster::setOrder(const std::vector<std::uint32_t>& order) {
    std::vector<Window> ordered;
    // Marks used entries, so an id repeated in the order places its window once; ids without a
    // window are skipped.
    std::vector<bool> taken(windows.size(), false);
    for (auto id : order) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!taken[i] && windows[i].id == id) {
                ordered.push_back(windows[i]);
                taken[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!taken[i])
            ordered.push_back(windows[i]);
    }
    windows = std::move(ordered);
    isUserOrdered = true;
}

std::optional<std::uint32_t> WindowDrag::target(Point point, const std::map<std::uint32_t, Rect>& frames) {
    // The map runs in ascending id order, so where frames overlap the lowest id wins.
    for (const auto& [id, frame] : frames) {
        if (frame.contains(point))
            return id;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> WindowReorder::changed(WindowDrag& drag, std::uint32_t id, Point location,
                                                    const std::map<std::uint32_t, Rect>& frames) {
    if (drag.id != id)
        drag.id = id;
    drag.location = location;
    auto hit = WindowDrag::target(location, frames);
    if (hit && *hit != id)
        return hit;
    return std::nullopt;
}

} // namespace harbex
