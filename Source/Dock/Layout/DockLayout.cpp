#include "Dock/Layout/DockLayout.h"

#include <algorithm>

namespace harbex {

std::optional<std::size_t> DockLayout::index(double position, double spacing) const {
    if (frames.empty())
        return std::nullopt;
    const DockSlotFrame& first = frames.front();
    const DockSlotFrame& last = frames.back();
    if (position < first.start - spacing / 2 || position >= last.start + last.length + spacing / 2)
        return std::nullopt;
    // The gap middles rise along the bar, so the first one past the position
    // can be searched for; a position exactly in a middle goes to the later slot.
    auto gapMiddle = [this](std::size_t i) { return (frames[i].start + frames[i].length + frames[i + 1].start) / 2; };
    std::size_t low = 0;
    std::size_t high = frames.size() - 1;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (position < gapMiddle(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

} // namespace harbex
