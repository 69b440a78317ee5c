#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Published.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace harbex {

// How long a list move or a folding section animates.
struct SettingsMotion {
    double duration;
    bool easeOut; // ease-out with Reduce Motion, ease-in-out otherwise
    static SettingsMotion forReduceMotion(bool reduceMotion) {
        return reduceMotion ? SettingsMotion{0.15, true} : SettingsMotion{0.32, false};
    }
};

// The drag-to-reorder model of one settings list. Its owner keeps `order`
// equal to the rows on screen, performs the move in `onMove` (sources and a
// destination counted before the moved rows are taken out) and may lock the
// list. Frames are in window coordinates, y growing downwards. Main thread.
template <class Id>
class SettingsReorder {
public:
    Published<std::optional<Id>> dragging;
    Published<std::optional<std::size_t>> destination;
    std::vector<Id> order;
    std::function<void(const std::set<std::size_t>&, std::size_t)> onMove = [](const auto&, std::size_t) {};
    std::function<bool()> isLocked = [] { return false; };

    void record(const Id& id, Rect frame) { frames[id] = frame; }

    void drag(const Id& id, double y) {
        if (isLocked())
            return;
        if (dragging.get() != id)
            dragging = id;
        std::size_t index = order.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const auto frame = frames.find(order[i]);
            if (frame == frames.end())
                continue;
            if (y < frame->second.midY()) {
                index = i;
                break;
            }
        }
        if (destination.get() != index)
            destination = index;
    }

    void drop() {
        if (dragging.get() && destination.get())
            if (const auto from = position(*dragging.get())) {
                const std::size_t to = *destination.get();
                if (to != *from && to != *from + 1)
                    onMove({*from}, to);
            }
        dragging = std::nullopt;
        destination = std::nullopt;
    }

    void move(const Id& id, int step) {
        if (isLocked())
            return;
        const auto from = position(id);
        if (!from)
            return;
        const long target = static_cast<long>(*from) + step;
        if (target < 0 || target >= static_cast<long>(order.size()))
            return;
        onMove({*from}, static_cast<std::size_t>(step > 0 ? target + 1 : target));
    }

    // The drop line's offset from the top of the row at `index` (from the
    // bottom of the last row for the index after it); none until every row
    // has a frame.
    std::optional<double> dropLineOffset(std::size_t index) const {
        std::vector<Rect> rows;
        for (const Id& id : order) {
            const auto frame = frames.find(id);
            if (frame == frames.end())
                return std::nullopt;
            rows.push_back(frame->second);
        }
        if (rows.empty())
            return std::nullopt;
        if (rows.size() == 1)
            return index == 0 ? -6.0 : 6.0;
        const double gap = std::max(rows[1].minY() - rows[0].maxY(), 0.0);
        if (index == 0)
            return -gap / 2;
        if (index >= rows.size())
            return gap / 2;
        return (rows[index - 1].maxY() - rows[index].minY()) / 2;
    }

    std::optional<std::size_t> position(const Id& id) const {
        const auto found = std::find(order.begin(), order.end(), id);
        return found == order.end() ? std::nullopt : std::optional<std::size_t>(found - order.begin());
    }

    // What a row draws: dimmed while dragged, and where its drop line sits.
    double rowOpacity(const Id& id) const { return dragging.get() == id ? 0.45 : 1.0; }
    // The line above this row, as a distance from its top; none when not shown.
    std::optional<double> lineAbove(const Id& id) const {
        const auto index = position(id);
        if (!index || destination.get() != index || dragging.get() == id)
            return std::nullopt;
        return dropLineOffset(*index).value_or(-6.0);
    }
    // The line below the last row, as a distance from its bottom.
    std::optional<double> lineBelow(const Id& id) const {
        const auto index = position(id);
        if (!index || *index + 1 != order.size() || destination.get() != order.size() || dragging.get() == id)
            return std::nullopt;
        return dropLineOffset(order.size()).value_or(6.0);
    }

private:
    std::map<Id, Rect> frames;
};

// The usual move of the rows at `sources` to before the row at `destination`
// (counted before the moved rows are taken out).
template <class T>
void moveElements(std::vector<T>& list, const std::set<std::size_t>& sources, std::size_t destination) {
    std::vector<T> moved, rest;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (sources.contains(i)) {
            moved.push_back(list[i]);
        } else {
            if (i < destination)
                ++insertAt;
            rest.push_back(list[i]);
        }
    }
    rest.insert(rest.begin() + static_cast<long>(insertAt), moved.begin(), moved.end());
    list = std::move(rest);
}

} // namespace harbex
