/*
 * Works out how large the popup may grow, where its panel sits beside the anchor and which clicks
 * count as inside it. The functions keep no state and answer from their arguments alone. The
 * border from viewMargins is part of the size that panelFrame receives, so the panel goes flush
 * against the anchor and the gap appears inside it. resizeMoves filters out size changes too small
 * to act on.
 */
#include "Widgets/Framework/WidgetPopupPlacement.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace WidgetPopupPlacement {

double maxContentHeight(Rect v, Rect a, DockPlacement edge, double gap) {
    double available = 0;
    switch (edge) {
    case DockPlacement::left:
    case DockPlacement::right: available = v.height() - 16; break;
    case DockPlacement::bottom: available = (v.maxY() - 8) - (a.maxY() + gap); break;
    case DockPlacement::top: available = (a.minY() - gap) - (v.minY() + 8); break;
    }
    // The 60 is the popup card's header 24, spacing 8 and two insets of 14. With a bottom anchor
    // topping out at 80, a gap of 10 and a visible top of 1000, 992 - 90 - 60 leaves 842.
    return std::max(available - 60, 360.0);
}

EdgeInsets viewMargins(DockPlacement edge, double gap) {
    // The view's coordinates run downwards: a bottom dock's tiles lie under the card.
    EdgeInsets margins{cardMargin, cardMargin, cardMargin, cardMargin};
    switch (edge) {
    case DockPlacement::left: margins.leading = gap; break;
    case DockPlacement::bottom: margins.bottom = gap; break;
    case DockPlacement::right: margins.trailing = gap; break;
    case DockPlacement::top: margins.top = gap; break;
    }
    return margins;
}

// The gap lies inside the view (its margin toward the anchor), so the panel starts at the anchor's edge.
Rect panelFrame(Rect a, DockPlacement edge, double /*gap*/, Size size, Rect v) {
    const double w = size.width, h = size.height;
    double x = 0, y = 0;
    switch (edge) {
    case DockPlacement::left:
        x = a.maxX();
        y = a.midY() - h / 2;
        break;
    case DockPlacement::bottom:
        x = a.midX() - w / 2;
        y = a.maxY();
        break;
    case DockPlacement::right:
        x = a.minX() - w;
        y = a.midY() - h / 2;
        break;
    case DockPlacement::top:
        x = a.midX() - w / 2;
        y = a.minY() - h;
        break;
    }
    // With a 48 point margin, an outset of 40 keeps the card itself at least 8 points inside the
    // visible frame.
    const Rect c{v.origin.x - clampOutset, v.origin.y - clampOutset, v.width() + 2 * clampOutset,
                 v.height() + 2 * clampOutset};
    // The upper bound is applied last, so a panel wider than the clamp area keeps its right edge
    // inside and overhangs on the left.
    x = std::min(std::max(x, c.minX()), c.maxX() - w);
    switch (edge) {
    // The screen limit is applied after the anchor limit and wins: a panel too tall for the room
    // slides over the anchor instead of off the screen.
    case DockPlacement::bottom: y = std::min(std::max(y, a.maxY()), c.maxY() - h); break;
    case DockPlacement::top: y = std::max(std::min(y, a.minY() - h), c.minY()); break;
    case DockPlacement::left:
    case DockPlacement::right: y = std::min(std::max(y, c.minY()), c.maxY() - h); break;
    }
    return {x, y, w, h};
}

bool resizeMoves(Size current, Size proposed) {
    // Written as a negation so that a NaN side is refused as well as zero and negative ones.
    if (!(proposed.width > 0 && proposed.height > 0))
        return false;
    return std::abs(proposed.height - current.height) > resizeTolerance ||
           std::abs(proposed.width - current.width) > resizeTolerance;
}

} // namespace WidgetPopupPlacement

bool belongsToPopup(const std::optional<PopupWindowFacts>& window) {
    if (!window || window->isPanel)
        return true;
    if (window->parentIsPanel || window->sheetParentIsPanel)
        return true;
    if (window->isColorPanel)
        return true;
    if (!window->hasController && window->isModalPanel)
        return true;
    // The search is case-sensitive, hence both spellings of the tooltip name.
    for (const char* part : {"Popover", "Menu", "ToolTip", "Tooltip", "Sharing", "ShareSheet", "RemoteView", "Alert"})
        if (window->className.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace harbex
