/*
 * Works out which side of a tile the root menu opens on and where a submenu's window goes, from
 * rectangles alone.
 */
#include "Dock/Menus/DockMenuPlacement.h"

#include <algorithm>

namespace harbex::DockMenuPlacement {

Side rootSide(DockPlacement placement) {
    switch (placement) {
    case DockPlacement::left: return Side::trailing;
    case DockPlacement::bottom: return Side::above;
    case DockPlacement::right: return Side::leading;
    case DockPlacement::top: return Side::below;
    }
    return Side::above;
}

Point submenuOrigin(const Rect& parent, const Rect& row, Size size, const Rect& visible) {
    double x = parent.maxX() + submenuGap;
    if (visible.maxX() < x + size.width)
        x = parent.minX() - submenuGap - size.width;
    // The submenu's own inset puts its first row `contentInset` below its top.
    double y = row.minY() - contentInset;
    // The bottom limit comes first and the top limit second, so with a submenu taller than the
    // frame the top limit has the last word and the first rows stay visible.
    y = std::min(y, visible.maxY() - size.height - screenMargin);
    y = std::max(y, visible.minY() + screenMargin);
    return {x, y};
}

} // namespace harbex::DockMenuPlacement
