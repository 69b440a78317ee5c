#pragma once

#include "Dock/Widgets/WidgetSize.h"
#include "Foundation/UUID.h"
#include "Look/DockPlacement.h"

#include <algorithm>
#include <unordered_map>

namespace harbex {

// The dock's size figures, filled by the panel controller when it places the
// dock. All lengths are in points; x below is `iconSize`.
struct DockMetrics {
    double iconSize = 64;
    // Growth of the tile under the pointer with the magnify effect; 1 otherwise.
    double maxScale = 1;
    // Lift of a hovered tile with the highlight effect; 1 otherwise.
    double highlightScale = 1;
    // Widgets the panel had to shrink to fit the screen; the rest show at their fitted size.
    std::unordered_map<UUID, WidgetSize> widgetSizes;

    bool operator==(const DockMetrics&) const = default;

    // Gap between two neighbouring slots.
    double spacing() const { return std::max(0.0625 * iconSize, 2.0); }
    // Between a bar end and its first or last slot.
    double endPad() const { return std::max(0.13 * iconSize, 5.0); }
    // Extra length at the trailing end of the bar only.
    double endInset() const { return 0.04 * iconSize; }
    double separatorLength() const { return 0.42 * iconSize; }
    double widgetLength(WidgetSize size) const;
    // From the screen edge to the bar.
    double edgeGap() const { return std::max(0.07 * iconSize, 3.0); }
    // From the bar's outer side to the tiles.
    double barPadding() const { return std::max(0.16 * iconSize, 6.0); }

    // The panel's depth across the bar: room for the bar, the largest grown or
    // bouncing tile and the hover label beside or above it.
    double windowDepth(DockPlacement placement) const;
};

} // namespace harbex
