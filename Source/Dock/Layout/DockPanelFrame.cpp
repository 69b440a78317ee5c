/*
 * Computes the panel's rectangle for each screen edge. Without an anchor the panel lies flush with
 * its edge and alongCenter stays empty. With one, place shifts the panel across the edge and
 * reports the anchor's position along it, leaving the bar itself to be moved inside the panel. A
 * point from edgeBase with the same gap gives the flush position again.
 */
#include "Dock/Layout/DockPanelFrame.h"

#include <algorithm>

namespace harbex {

double DockPanelFrame::axisLength(DockPlacement edge, const Screen& screen) {
    return isVertical(edge) ? screen.visibleTop - screen.frame.minY() : screen.frame.width();
}

Point DockPanelFrame::edgeBase(DockPlacement edge, const Screen& screen, double g) {
    const Rect& F = screen.frame;
    const double V = screen.visibleTop;
    switch (edge) {
    case DockPlacement::left: return {F.minX() + g, (V + F.minY()) / 2};
    case DockPlacement::right: return {F.maxX() - g, (V + F.minY()) / 2};
    case DockPlacement::bottom: return {F.midX(), F.minY() + g};
    case DockPlacement::top: return {F.midX(), V - g};
    }
    return {};
}

DockPanelFrame::Result DockPanelFrame::place(DockPlacement edge, const Screen& screen, double D, double s,
                                             std::optional<Point> anchor) {
    const Rect& F = screen.frame;
    const double V = screen.visibleTop;
    const double L = axisLength(edge, screen);
    const double g = std::max(0.07 * s, 3.0);
    // The bar's thickness: 64-point icons give g = 4.48 and b = 64 + 2 * 10.24 = 84.48. Both
    // formulas must stay equal to edgeGap() and barPadding() in DockMetrics, or the clamps below
    // fit a different bar.
    const double b = s + 2 * std::max(0.16 * s, 6.0);

    Rect frame;
    switch (edge) {
    case DockPlacement::left: frame = {F.minX(), F.minY(), D, L}; break;
    case DockPlacement::right: frame = {F.maxX() - D, F.minY(), D, L}; break;
    case DockPlacement::bottom: frame = {F.minX(), F.minY(), F.width(), D}; break;
    case DockPlacement::top: frame = {F.minX(), V - D, F.width(), D}; break;
    }
    Result result;
    result.windowSize = frame.size;
    result.topInset = isVertical(edge) ? F.maxY() - V : 0;

    if (anchor) {
        const double ax = anchor->x, ay = anchor->y;
        switch (edge) {
        case DockPlacement::left:
            frame.origin.x = std::min(F.maxX() - b - g, std::max(F.minX(), ax - g));
            // Measured downwards from the menu bar, although screen y points up.
            result.alongCenter = V - ay;
            break;
        case DockPlacement::right:
            frame.origin.x = std::max(std::min(F.maxX(), ax + g), F.minX() + b + g) - D;
            result.alongCenter = V - ay;
            break;
        case DockPlacement::bottom:
            // The bar sits g inside the panel, so the panel starts g below the anchor. With minY
            // 0, V 1000 and 64-point icons, ay = 100 gives 95.52, ay = 2 is held at 0, and high
            // anchors stop at 911.04.
            frame.origin.y = std::min(V - b - g, std::max(F.minY(), ay - g));
            result.alongCenter = ax - F.minX();
            break;
        case DockPlacement::top:
            frame.origin.y = std::max(std::min(V, ay + g), F.minY() + b + g) - D;
            result.alongCenter = ax - F.minX();
            break;
        }
    }
    // Must follow the copy into windowSize, which leaves the strip out. With y up, the added
    // height extends the panel upwards and its origin stays put.
    frame.size.height += result.topInset;
    result.frame = frame;
    return result;
}

std::string DockPanelFrame::key(std::string_view source, DockPlacement edge) {
    std::string text(source);
    text += '.';
    text += rawValue(edge);
    return text;
}

} // namespace harbex
