#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace harbex {

// One slot placed on the bar. Positions run along the bar's long axis from
// the start of the dock view.
struct DockSlotFrame {
    double start = 0;
    // After magnification.
    double length = 0;
    // length / max(base length, 1).
    double scale = 1;

    bool operator==(const DockSlotFrame&) const = default;
};

struct DockLayout {
    // One per slot, in slot order.
    std::vector<DockSlotFrame> frames;
    // Where the bar's background begins and ends; may run past the dock view.
    double barStart = 0;
    double barEnd = 0;

    bool operator==(const DockLayout&) const = default;

    // The hit test of the bar: the slot at `position`, the gaps between slots
    // split halfway and the outer half gaps given to the end slots.
    std::optional<std::size_t> index(double position, double spacing) const;
};

// The dock view's edge and size.
struct DockGeometry {
    DockPlacement placement = DockPlacement::bottom;
    Size size;

    bool operator==(const DockGeometry&) const = default;

    // The view's length along the bar.
    double axisLength() const { return isVertical(placement) ? size.height : size.width; }
};

} // namespace harbex
