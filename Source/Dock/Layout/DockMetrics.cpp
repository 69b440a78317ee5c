#include "Dock/Layout/DockMetrics.h"

#include <cmath>

namespace harbex {

double DockMetrics::widgetLength(WidgetSize size) const {
    switch (size) {
    case WidgetSize::small: return 1.0 * iconSize;
    case WidgetSize::medium: return 2.2 * iconSize;
    case WidgetSize::large: return 3.8 * iconSize;
    }
    return iconSize;
}

double DockMetrics::windowDepth(DockPlacement placement) const {
    // A tile plus its launch bounce of 0.28 x.
    const double bouncingTile = 1.28 * iconSize;
    const double tile = std::max(iconSize * std::max(maxScale, highlightScale), bouncingTile);
    // The hover label sits beside a vertical bar and above or below a horizontal one.
    const double label = isVertical(placement) ? 280 : 56;
    const double depth = edgeGap() + barPadding() + tile + label;
    // Sums of decimal fractions land a hair above a whole point (170.999… + ε);
    // that noise must not cost a whole extra point of panel.
    return std::ceil(depth - 1e-9);
}

} // namespace harbex
