/*
 * Turns the dock's edge, its metrics and a slot's place along the bar into screen rectangles, with
 * y growing upward. Nothing is stored between calls: the slot lookups go through tile, and tile
 * shares depth, the bar's reach from the screen edge, with the functions that divide the screen
 * between the dock and other windows. On the left and right edges a slot's start counts downward
 * from the top; on the other two it counts rightward.
 */
#include "Dock/Layout/DockAnchors.h"

#include "Dock/Layout/DockPointerRules.h"

namespace harbex {

// Padding counts twice, once on either side of the icon: a gap of 4, icons of 50 and padding of 6
// give 66.
double DockAnchors::depth(const DockMetrics& m) { return m.edgeGap() + m.iconSize + 2 * m.barPadding(); }

Rect DockAnchors::tile(const DockEdge& edge, double start, double length) {
    const Rect& frame = edge.panelFrame;
    // The room kept beyond the bar comes off before start is measured: with maxY 900, topInset
    // 100, start 50 and length 60, a left tile spans y 690 to 750.
    const double top = frame.maxY() - edge.topInset;
    const double d = depth(edge.metrics);
    switch (edge.placement) {
    case DockPlacement::left: return Rect(frame.minX(), top - start - length, d, length);
    case DockPlacement::bottom: return Rect(frame.minX() + start, frame.minY(), length, d);
    case DockPlacement::right: return Rect(frame.maxX() - d, top - start - length, d, length);
    case DockPlacement::top: return Rect(frame.minX() + start, top - d, length, d);
    }
    return {};
}

std::optional<Rect> DockAnchors::slotTile(const DockEdge& edge, std::span<const DockSlot> slots,
                                          const DockLayout& layout, std::string_view id) {
    // Slots and frames are paired by index and the shorter list ends the walk, so a slot without a
    // frame counts as not found.
    for (std::size_t i = 0; i < slots.size() && i < layout.frames.size(); ++i) {
        if (slots[i].id == id)
            return tile(edge, layout.frames[i].start, layout.frames[i].length);
    }
    return std::nullopt;
}

std::optional<std::string> DockAnchors::itemSlotID(std::span<const DockSlot> slots, std::string_view itemID) {
    for (const DockSlot& slot : slots)
        if (slot.content.kind() == DockSlotContent::Kind::app && slot.content.item()->id == itemID)
            return slot.id;
    return std::nullopt;
}

std::optional<std::size_t> DockAnchors::slotIndexAt(const DockEdge& edge, std::span<const DockSlot> slots,
                                                    const DockLayout& layout, Point up) {
    for (std::size_t i = 0; i < slots.size() && i < layout.frames.size(); ++i) {
        const Rect t = tile(edge, layout.frames[i].start, layout.frames[i].length);
        // On a side edge the start runs downward, so a point on the border of two touching tiles
        // goes to the upper one, which has the lower index.
        if (up.x >= t.minX() && up.x < t.maxX() && up.y >= t.minY() && up.y < t.maxY())
            return i;
    }
    return std::nullopt;
}

Rect DockAnchors::preview(const DockEdge& edge, const DockSlotFrame& frame) {
    const Rect dock = DockPointerRules::dockRect(edge.panelFrame, edge.topInset);
    const DockMetrics& m = edge.metrics;
    // Only the padding on the screen's side counts here, unlike in depth. With maxScale above 1
    // the frame's length is used as it is; otherwise highlightScale enlarges it: gap 4, padding 6,
    // length 50 and scale 1.1 reach 65.
    const double depth = m.edgeGap() + m.barPadding() + frame.length * (m.maxScale > 1 ? 1 : m.highlightScale);
    switch (edge.placement) {
    case DockPlacement::left: return Rect(dock.minX(), dock.maxY() - frame.start - frame.length, depth, frame.length);
    case DockPlacement::bottom: return Rect(dock.minX() + frame.start, dock.minY(), frame.length, depth);
    case DockPlacement::right:
        return Rect(dock.maxX() - depth, dock.maxY() - frame.start - frame.length, depth, frame.length);
    case DockPlacement::top: return Rect(dock.minX() + frame.start, dock.maxY() - depth, frame.length, depth);
    }
    return {};
}

Rect DockAnchors::icon(const DockEdge& edge, const Rect& tile) {
    const DockMetrics& m = edge.metrics;
    // The inset is measured from the tile's screen-edge side. Only the size across the bar becomes
    // iconSize; along the bar the tile's own length stays.
    const double inset = m.edgeGap() + m.barPadding();
    switch (edge.placement) {
    case DockPlacement::bottom: return Rect(tile.minX(), tile.minY() + inset, tile.width(), m.iconSize);
    case DockPlacement::top: return Rect(tile.minX(), tile.maxY() - inset - m.iconSize, tile.width(), m.iconSize);
    case DockPlacement::left: return Rect(tile.minX() + inset, tile.minY(), m.iconSize, tile.height());
    case DockPlacement::right: return Rect(tile.maxX() - inset - m.iconSize, tile.minY(), m.iconSize, tile.height());
    }
    return tile;
}

Rect DockAnchors::launcherArea(const DockEdge& edge, const Rect& visible) {
    constexpr double margin = 10; // points between the bar and what lies beside it
    Rect area = visible;
    const double r = depth(edge.metrics) + margin;
    const Rect& p = edge.panelFrame;
    const double top = p.maxY() - edge.topInset;
    switch (edge.placement) {
    case DockPlacement::bottom:
        // The area is cut only where it reaches into the dock's room, so a visible frame that
        // already leaves enough is not shortened twice. With p.minY() 0 and r 80, an area from 0
        // to 1000 becomes 80 to 1000, while one starting at 90 stays.
        if (area.minY() < p.minY() + r)
            area = Rect(area.minX(), p.minY() + r, area.width(), area.maxY() - (p.minY() + r));
        break;
    case DockPlacement::left:
        if (area.minX() < p.minX() + r)
            area = Rect(p.minX() + r, area.minY(), area.maxX() - (p.minX() + r), area.height());
        break;
    case DockPlacement::right:
        if (area.maxX() > p.maxX() - r)
            area = Rect(area.minX(), area.minY(), p.maxX() - r - area.minX(), area.height());
        break;
    case DockPlacement::top:
        if (area.maxY() > top - r)
            area = Rect(area.minX(), area.minY(), area.width(), top - r - area.minY());
        break;
    }
    return area;
}

Rect DockAnchors::workStrip(const DockEdge& edge) {
    const double d = depth(edge.metrics);
    const Rect& p = edge.panelFrame;
    const double t = edge.topInset;
    switch (edge.placement) {
    // The strip runs the panel's whole length, not just the bar's. On the side edges topInset
    // shortens it from above; at the bottom that room lies beyond the depth and needs no
    // subtraction.
    case DockPlacement::left: return Rect(p.minX(), p.minY(), d, p.height() - t);
    case DockPlacement::right: return Rect(p.maxX() - d, p.minY(), d, p.height() - t);
    case DockPlacement::bottom: return Rect(p.minX(), p.minY(), p.width(), d);
    case DockPlacement::top: return Rect(p.minX(), p.maxY() - t - d, p.width(), d);
    }
    return {};
}

Rect DockAnchors::keptClear(const DockEdge& edge, const Rect& usable) {
    const double d = depth(edge.metrics);
    const Rect& p = edge.panelFrame;
    switch (edge.placement) {
    case DockPlacement::left: {
        const double limit = p.minX() + d;
        // Unlike launcherArea, the limit has no margin. The opposite side stays fixed, so the
        // width shrinks by exactly what the left side moves.
        if (usable.minX() < limit)
            return Rect(limit, usable.minY(), usable.maxX() - limit, usable.height());
        break;
    }
    case DockPlacement::right: {
        const double limit = p.maxX() - d;
        if (limit < usable.maxX())
            return Rect(usable.minX(), usable.minY(), limit - usable.minX(), usable.height());
        break;
    }
    case DockPlacement::bottom: {
        const double limit = p.minY() + d;
        if (usable.minY() < limit)
            return Rect(usable.minX(), limit, usable.width(), usable.maxY() - limit);
        break;
    }
    case DockPlacement::top: {
        const double limit = p.maxY() - edge.topInset - d;
        if (limit < usable.maxY())
            return Rect(usable.minX(), usable.minY(), usable.width(), limit - usable.minY());
        break;
    }
    }
    return usable;
}

} // namespace harbex
