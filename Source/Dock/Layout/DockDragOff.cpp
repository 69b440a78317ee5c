/*
 * Decides whether a dragged tile has stayed far enough from the bar for long enough to be removed.
 * Each step tests the pointer, starts or clears a timer and reports a change of the armed state
 * once. Time is compared only inside step, so it must keep being called while the pointer rests
 * outside.
 */
#include "Dock/Layout/DockDragOff.h"

#include "Dock/Core/DockProfile.h"
#include "Foundation/UUID.h"

#include <algorithm>

namespace harbex {

namespace {

// At icon size 32 both minimums apply: gap 3 plus bar 44 gives 47, so the distance is 117.5 and
// the pointer counts as inside up to depth 164.5.
double barDepth(double s) {
    const double g = std::max(0.07 * s, 3.0);
    const double b = s + 2 * std::max(0.16 * s, 6.0);
    return g + b;
}

} // namespace

double DockDragOff::distance(double iconSize) { return 2.5 * barDepth(iconSize); }

bool DockDragOff::isRemovable(std::string_view id,
                              const std::function<std::optional<bool>(std::string_view)>& pinnedItem) {
    if (id.starts_with("folder:"))
        return true;
    if (id.starts_with("widget:") && UUID::parse(id.substr(7)))
        return true;
    if (!id.starts_with("/"))
        return false;
    if (DockProfile::isFinder(std::string(id)))
        return false;
    const auto pinned = pinnedItem ? pinnedItem(id) : std::nullopt;
    return pinned.value_or(false);
}

bool DockDragOff::isInside(DockCoordinates at, double barStart, double barEnd, double iconSize) {
    const double d = distance(iconSize);
    return at.depth <= barDepth(iconSize) + d && at.along >= barStart - d && at.along <= barEnd + d;
}

DockDragOff::Change DockDragOff::step(DockCoordinates at, double barStart, double barEnd, double iconSize, Date now) {
    if (isInside(at, barStart, barEnd, iconSize)) {
        // Even a brief return discards the time spent outside, so the delay starts over.
        outsideSince.reset();
        if (armed) {
            armed = false;
            return Change::disarmed;
        }
        return Change::none;
    }
    if (!outsideSince)
        outsideSince = now;
    if (!armed && now.secondsSince(*outsideSince) >= armDelay) {
        armed = true;
        return Change::armed;
    }
    return Change::none;
}

void DockDragOff::reset() {
    outsideSince.reset();
    armed = false;
}

} // namespace harbex
