/*
 * Turns settings, screen and bar contents into the dock's metrics and frame. input() gathers a
 * state into plain values and a length function; place() fits widgets and icons to the screen edge
 * with that function, then picks an anchor. fitted() and drawnAt() wrap place() to supply the
 * magnified scale for an icon size.
 */
#include "Dock/Views/Panel/DockPlacementLayout.h"

#include "Dock/Layout/DockFitting.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/System/BesideMacDock.h"

namespace harbex {

DockPlacementLayout DockPlacementLayout::place(const DockPlacementLayoutInput& in) {
    DockPlacementLayout result;
    const double axis = DockPanelFrame::axisLength(in.edge, in.screen);
    const double limit = axis - DockFitting::screenMargin;
    double size = in.iconSize;

    // Widgets shrink first, the one sized longest ago first; then the icons.
    auto metricsFor = [](double iconSize, DockFitting::WidgetSizeMap sizes) {
        DockMetrics metrics;
        metrics.iconSize = iconSize;
        metrics.widgetSizes = std::move(sizes);
        return metrics;
    };
    // Measured with `size` still at the wanted icon size, which the lambda reads by reference; the
    // icon fit below then starts from the widget sizes found here.
    const DockFitting::WidgetSizeMap sizes = DockFitting::fitWidgets(
        in.widgets, limit, [&](const DockFitting::WidgetSizeMap& map) { return in.lengthOf(metricsFor(size, map)); });
    size = DockFitting::fittedIconSize(size, in.lengthOf(metricsFor(size, sizes)), limit);

    DockMetrics metrics = metricsFor(size, sizes);
    if (in.magnify) {
        metrics.maxScale = in.magnifiedScale;
        metrics.highlightScale = 1;
    } else {
        metrics.maxScale = 1;
        metrics.highlightScale = DockFitting::highlightScale(in.highlightPercent);
    }
    const double depth = metrics.windowDepth(in.edge);
    const double g = metrics.edgeGap();
    const double b = size + 2 * metrics.barPadding();
    const Rect& f = in.screen.frame;

    // The anchor: the middle of the bar's screen-side edge, when the dock is
    // not simply centred on its edge.
    std::optional<Point> anchor;
    Size offset = in.offset;
    using Source = DockPositioning::Source;
    if (in.source == Source::center) {
        // Half the bar's thickness below the middle of the usable height, as the anchor is the
        // bar's edge and not its centre. With visibleTop 1000, minY 0 and b 80 it lies at 460, so
        // the bar spans 460 to 540.
        anchor = Point{f.midX(), (in.screen.visibleTop + f.minY() - b) / 2};
    } else if (in.source == Source::beside && in.besideAnchor) {
        anchor = in.besideAnchor;
    } else if (in.source == Source::free && in.freeAnchor) {
        anchor = Point{f.minX() + f.width() * in.freeAnchor->x, f.minY() + f.height() * in.freeAnchor->y};
    } else if (!in.autoHideApplies || in.floats) {
        // A free or beside source without its anchor also ends up here. With no offset the anchor
        // stays empty.
        if (offset.width != 0 || offset.height != 0)
            anchor = DockPanelFrame::edgeBase(in.edge, in.screen, g);
    } else {
        // A hiding dock keeps to its edge: only the offset along it counts.
        const bool vertical = isVertical(in.edge);
        // On a bottom edge an offset of (30, 12) becomes (30, 0), while (0, 12) sets no anchor at
        // all.
        if (vertical ? offset.height != 0 : offset.width != 0) {
            (vertical ? offset.width : offset.height) = 0;
            anchor = DockPanelFrame::edgeBase(in.edge, in.screen, g);
        }
    }
    if (anchor)
        anchor = Point{anchor->x + offset.width, anchor->y + offset.height};

    result.metrics = metrics;
    result.frame = DockPanelFrame::place(in.edge, in.screen, depth, size, anchor);
    // Built from source and edge alone, so a new size or offset leaves the key unchanged.
    result.key = DockPanelFrame::key(DockPositioning::rawValue(in.source), in.edge);
    return result;
}

DockPlacementLayoutInput DockPlacementLayout::input(const DockPlacementLayoutState& state) {
    const DockPanelSettings& settings = state.settings;
    DockPlacementLayoutInput in;
    in.screen = state.screen;
    in.source = settings.source;
    in.edge = settings.edge;
    in.iconSize = settings.iconSize > 0 ? settings.iconSize : 64;
    in.magnify = settings.magnify;
    in.highlightPercent = settings.highlightPercent;
    in.floats = settings.floats;
    // A full-screen app counts as auto-hide, but a floating dock is exempt from both.
    in.autoHideApplies = (settings.autoHide || state.fullScreen) && !in.floats;
    in.offset = settings.offset;
    in.freeAnchor = settings.freeAnchor;
    if (in.source == DockPositioning::Source::beside) {
        const auto spot = BesideMacDock::measuredSpot();
        in.besideAnchor = spot ? spot->point : BesideMacDock::measure().point;
    }
    if (state.drag) {
        // The bar follows the pointer: its edge and anchor, no stored offset.
        const Rect& f = state.screen.frame;
        // place() takes a free anchor as fractions of the frame, so the dragged point is converted
        // here and comes back unchanged: with minX 100 and width 2000, x 600 becomes 0.25 and then
        // 600 again.
        in.source = DockPositioning::Source::free;
        in.edge = state.drag->placement;
        in.offset = Size{};
        in.freeAnchor =
            Point{(state.drag->anchor.x - f.minX()) / f.width(), (state.drag->anchor.y - f.minY()) / f.height()};
    }
    auto contents = state.contents ? state.contents : std::make_shared<const DockBarContents>();
    in.widgets = contents->widgets;
    // Built after the drag has set in.edge, since the edge is copied into the function. Holding
    // the shared contents keeps them alive for as long as the input is used.
    in.lengthOf = [contents = std::move(contents), edge = in.edge, slots = settings.slots](const DockMetrics& metrics) {
        const DockSlotInput input{contents->items,    contents->pinnedOrder,   contents->widgets,
                                  contents->trashURL, contents->folderAnchors, slots};
        return DockLayoutEngine::baseLength(DockLayoutEngine::slots(input, metrics, edge), metrics);
    };
    return in;
}

DockPlacementLayout DockPlacementLayout::fitted(const DockPlacementLayoutInput& input,
                                                const MagnifiedScale& magnifiedScale) {
    DockPlacementLayout placing = place(input);
    // The first pass finds the fitted icon size. The lengths in place() are measured before
    // maxScale is set, so the second pass fits to the same size and only the scale and what
    // follows from it differ.
    if (!input.magnify)
        return placing;
    // The magnified scale at the size the bar ends up with.
    DockPlacementLayoutInput magnified = input;
    magnified.magnifiedScale = magnifiedScale(placing.metrics.iconSize);
    return place(magnified);
}

DockPlacementLayout DockPlacementLayout::drawnAt(DockPlacementLayoutInput input, double iconSize,
                                                 const MagnifiedScale& magnifiedScale) {
    // Still goes through the fit in place(), so this is the size asked for and not necessarily the
    // one drawn.
    input.iconSize = iconSize;
    if (input.magnify)
        input.magnifiedScale = magnifiedScale(iconSize);
    return place(input);
}

} // namespace harbex
