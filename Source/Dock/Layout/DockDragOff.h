#pragma once

#include "Foundation/Date.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>
#include <string_view>

namespace harbex {

// Removing a tile by dragging it well away from the dock and letting go: the
// removal arms only after the pointer has stayed out there for a while, so a
// drag that merely passes by removes nothing.
class DockDragOff {
public:
    static constexpr double armDelay = 0.35;

    // How far beyond the bar the pointer must go: 2.5 bar depths (gap and bar).
    static double distance(double iconSize);

    // Whether a tile can be dragged off. `pinnedItem` tells, for a path id,
    // whether the dock's item with that id is pinned (none: no such item).
    static bool isRemovable(std::string_view id,
                            const std::function<std::optional<bool>(std::string_view)>& pinnedItem);

    // Whether the pointer still counts as on the dock. Only the far side
    // counts: a pointer pushed against the screen edge stays inside.
    static bool isInside(DockCoordinates at, double barStart, double barEnd, double iconSize);

    enum class Change { none, armed, disarmed };
    // One check of the pointer during a drag.
    Change step(DockCoordinates at, double barStart, double barEnd, double iconSize, Date now);
    // A new drag starts from scratch.
    void reset();

    bool isArmed() const { return armed; }

private:
    std::optional<Date> outsideSince;
    bool armed = false;
};

} // namespace harbex
