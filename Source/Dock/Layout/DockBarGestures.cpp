/*
 * Answers what a pointer position, drag or scroll means for the whole bar: a separator hit, empty
 * space, a new icon size or a new anchor. The hit tests pair slots[i] with layout.frames[i], so
 * both must describe the same slots in the same order. Depth counts from the screen edge, which
 * puts the bar just past the edge gap. Nothing is remembered between calls; the caller supplies
 * the starting point, starting size or grab offset.
 */
#include "Dock/Layout/DockBarGestures.h"

#include "Dock/Layout/DockSlot.h"

#include <cmath>
#include <initializer_list>

namespace harbex {

std::optional<std::string> DockBarGestures::resizeHandle(DockCoordinates at, std::span<const DockSlot> slots,
                                                         const DockLayout& layout, const DockMetrics& metrics) {
    const double g = metrics.edgeGap();
    const double b = metrics.iconSize + 2 * metrics.barPadding();
    if (at.depth < g || at.depth > g + b)
        return std::nullopt;
    for (std::size_t i = 0; i < slots.size() && i < layout.frames.size(); ++i) {
        if (slots[i].content.kind() != DockSlotContent::Kind::separator)
            continue;
        const auto& frame = layout.frames[i];
        // A separator at 100 with length 8 has its middle at 104 and reacts from 98 to 110, as the
        // minimum of 6 exceeds half its length. Where two handles overlap, the earlier slot wins.
        if (std::abs(at.along - (frame.start + frame.length / 2)) <= std::max(6.0, frame.length / 2))
            return slots[i].id;
    }
    return std::nullopt;
}

bool DockBarGestures::isOverEmptyBarSpace(DockCoordinates at, std::span<const DockSlot> slots, const DockLayout& layout,
                                          const DockMetrics& metrics) {
    const double g = metrics.edgeGap();
    const double p = metrics.barPadding();
    const double s = metrics.iconSize;
    if (at.along < layout.barStart || at.along > layout.barEnd || at.depth < g || at.depth > g + s + 2 * p)
        return false;
    const bool inIconBand = at.depth >= g + p && at.depth <= g + p + s;
    for (std::size_t i = 0; i < slots.size() && i < layout.frames.size(); ++i) {
        if (slots[i].content.kind() == DockSlotContent::Kind::separator)
            continue;
        const auto& frame = layout.frames[i];
        if (inIconBand && at.along >= frame.start && at.along <= frame.start + frame.length)
            return false;
    }
    return true;
}

double DockBarGestures::movedAwayFromEdge(DockPlacement placement, Point since, Point pointer) {
    // Screen y grows upward, so moving up is away from a bottom dock and towards a top one.
    switch (placement) {
    case DockPlacement::left: return pointer.x - since.x;
    case DockPlacement::bottom: return pointer.y - since.y;
    case DockPlacement::right: return since.x - pointer.x;
    case DockPlacement::top: return since.y - pointer.y;
    }
    return 0;
}

double DockBarGestures::resizedByDrag(double startSize, double movedAway) { return startSize + 0.75 * movedAway; }

std::optional<double> DockBarGestures::resizedByScroll(double storedSize, double dx, double dy, bool precise) {
    // With dx -5 and dy 3 the horizontal delta wins: a stored 48 becomes 46.5 for precise deltas
    // and 38 for wheel steps.
    const double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
    if (delta == 0)
        return std::nullopt;
    return storedSize + delta * (precise ? 0.3 : 2);
}

Point DockBarGestures::dragAnchor(DockPlacement placement, Point m, double grabAlong, double grabDepth) {
    // Depth is undone with the opposite sign on facing edges. Along a vertical bar the grab offset
    // counts downward, hence the plus on y.
    switch (placement) {
    case DockPlacement::left: return {m.x - grabDepth, m.y + grabAlong};
    case DockPlacement::bottom: return {m.x - grabAlong, m.y - grabDepth};
    case DockPlacement::right: return {m.x + grabDepth, m.y + grabAlong};
    case DockPlacement::top: return {m.x - grabAlong, m.y + grabDepth};
    }
    return m;
}

namespace {

double snap(double v, double origin, double step, std::initializer_list<double> edges) {
    double best = origin + step * std::round((v - origin) / step);
    for (double edge : edges) {
        // An edge must be strictly closer than the grid point to win. With a step of 100 from 0
        // and an edge at 8, 30 snaps to 8 but 3 snaps to 0.
        if (std::abs(edge - v) < std::abs(best - v))
            best = edge;
    }
    return best;
}

} // namespace

Point DockBarGestures::snapped(Point anchor, DockPlacement placement, const Rect& screen, const DockMetrics& metrics) {
    const double g = metrics.edgeGap();
    const double dx = screen.width() / 12;
    const double dy = screen.height() / 12;
    // The gap stops belong to the axis across the bar: x for vertical placements, y for the
    // others.
    if (isVertical(placement))
        return {snap(anchor.x, screen.minX(), dx, {screen.minX() + g, screen.maxX() - g}),
                snap(anchor.y, screen.minY(), dy, {})};
    return {snap(anchor.x, screen.minX(), dx, {}),
            snap(anchor.y, screen.minY(), dy, {screen.minY() + g, screen.maxY() - g})};
}

} // namespace harbex
