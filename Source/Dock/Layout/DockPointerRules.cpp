/*
 * Sorts a pointer position into one region, with the cheap distance test first and the conversion
 * to dock coordinates only after it. A hidden dock is then asked only about its reveal strip. For
 * a revealed one, popups come before the bar's ends and the depth, so a popup lying over the bar
 * takes the pointer from it.
 */
#include "Dock/Layout/DockPointerRules.h"

#include <algorithm>

namespace harbex {

Rect DockPointerRules::dockRect(const Rect& panelFrame, double topInset) {
    // The origin stays, since with y up the strip to remove is at the top.
    return {panelFrame.minX(), panelFrame.minY(), panelFrame.width(), panelFrame.height() - topInset};
}

DockCoordinates DockPointerRules::coordinates(const Input& input) {
    return dockCoordinates(input.placement, input.pointer, dockRect(input.panelFrame, input.topInset));
}

bool DockPointerRules::isBesideBar(double along, double barStart, double barEnd) {
    return along < barStart || along > barEnd;
}

double DockPointerRules::hoverDepth(const DockMetrics& metrics, bool hovering) {
    const double g = metrics.edgeGap();
    const double p = metrics.barPadding();
    const double s = metrics.iconSize;
    // With 64-point icons and a scale of 1.5, the zone is 4.48 + 10.24 + 96 + 2 = 112.72 deep,
    // against 88.96 before hovering.
    if (hovering)
        return g + p + s * std::max(metrics.maxScale, metrics.highlightScale) + 2;
    return g + s + 2 * p;
}

bool DockPointerRules::isAwayFromPanel(Point pointer, const Rect& panelFrame) {
    // Closed on every side: the grown frame's edges still count as near.
    const Rect near = panelFrame.insetBy(-4, -4);
    return pointer.x < near.minX() || pointer.x > near.maxX() || pointer.y < near.minY() || pointer.y > near.maxY();
}

bool DockPointerRules::isRevealTrigger(DockPlacement placement, DockCoordinates at, double barStart, double barEnd) {
    if (isBesideBar(at.along, barStart, barEnd))
        return false;
    // The menu bar above a top dock counts as its edge.
    const double low = placement == DockPlacement::top ? -40 : -1;
    return at.depth >= low && at.depth <= 1.5;
}

DockPointerRules::Region DockPointerRules::region(const Input& input) {
    // While hovered or previewing, a far pointer must not end here; it goes on and comes out as
    // outsideZone.
    if (input.isRevealed && !input.isHovering && !input.previewActive &&
        isAwayFromPanel(input.pointer, input.panelFrame))
        return Region::away;
    const DockCoordinates at = coordinates(input);
    if (!input.isRevealed)
        return isRevealTrigger(input.placement, at, input.barStart, input.barEnd) ? Region::revealTrigger
                                                                                  : Region::hiddenAway;
    for (const Rect& area : input.popupAreas) {
        if (area.contains(input.pointer))
            return Region::outsideZone;
    }
    if (isBesideBar(at.along, input.barStart, input.barEnd))
        return Region::outsideZone;
    const double zone = hoverDepth(input.metrics, input.isHovering);
    // The depth may be down to -1, so a pointer pressed against the screen edge still counts as
    // over the bar.
    return at.depth >= -1 && at.depth <= zone ? Region::inZone : Region::outsideZone;
}

} // namespace harbex
