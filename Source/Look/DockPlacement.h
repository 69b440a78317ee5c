#pragma once

#include "Foundation/Geometry.h"

#include <array>
#include <optional>
#include <string_view>

namespace harbex {

// The screen edge the dock is attached to. Stored by its case name.
// (The edge in effect comes from the position settings: DockPlacements::current()
// in Dock/Model/DockPositioning.h.)
enum class DockPlacement { left, bottom, right, top };

namespace DockPlacements {
inline constexpr std::array<DockPlacement, 4> allCases{DockPlacement::left, DockPlacement::bottom, DockPlacement::right,
                                                       DockPlacement::top};
} // namespace DockPlacements

inline std::string_view rawValue(DockPlacement placement) {
    switch (placement) {
    case DockPlacement::left: return "left";
    case DockPlacement::bottom: return "bottom";
    case DockPlacement::right: return "right";
    case DockPlacement::top: return "top";
    }
    return "bottom";
}

inline std::optional<DockPlacement> dockPlacementNamed(std::string_view raw) {
    for (DockPlacement placement : DockPlacements::allCases) {
        if (rawValue(placement) == raw)
            return placement;
    }
    return std::nullopt;
}

inline bool isVertical(DockPlacement placement) {
    return placement == DockPlacement::left || placement == DockPlacement::right;
}

// A point in screen coordinates (y up) as the bar sees it: `along` runs left to
// right on horizontal bars and top to bottom on vertical ones; `depth` is 0 at
// the screen edge.
struct DockCoordinates {
    double along = 0;
    double depth = 0;
};

inline DockCoordinates dockCoordinates(DockPlacement placement, Point point, const Rect& frame) {
    switch (placement) {
    case DockPlacement::left: return {frame.maxY() - point.y, point.x - frame.minX()};
    case DockPlacement::bottom: return {point.x - frame.minX(), point.y - frame.minY()};
    case DockPlacement::right: return {frame.maxY() - point.y, frame.maxX() - point.x};
    case DockPlacement::top: return {point.x - frame.minX(), frame.maxY() - point.y};
    }
    return {};
}

} // namespace harbex
