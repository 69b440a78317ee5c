/*
 * Turns a press, its drags and the release into a moving anchor for the bar. A press either starts
 * a move, is remembered as a press on a locked layout, or is left alone. While dragged returns
 * true, step works out the anchor for each drag, and release hands over the last Drag and clears
 * the state.
 */
#include "Dock/Views/Panel/DockBarMove.h"

#include "Dock/Layout/DockBarGestures.h"

#include <algorithm>
#include <cmath>

namespace harbex {

bool DockBarMove::press(const Press& p, const Settings& settings) {
    lockedPress.reset();
    if (settings.layoutLocked && p.onPanel && !p.overNotice) {
        lockedPress = p.at;
        return false;
    }
    if (!settings.freePosition || settings.besideMacDock || settings.suppressed || !p.onPanel || p.controlHeld)
        return false;
    if (!p.commandHeld && !p.overEmptyBarSpace)
        return false;
    moving = true;
    drag_.reset();
    return true;
}

bool DockBarMove::dragged(Point at, bool& lockedNotice) {
    lockedNotice = false;
    // The distance must exceed the slop: a drag of 3 across and 4 up is 5 points and stays silent.
    // Clearing the press keeps the notice to one per press.
    if (lockedPress && std::hypot(at.x - lockedPress->x, at.y - lockedPress->y) > lockedSlop) {
        lockedPress.reset();
        lockedNotice = true;
    }
    return moving;
}

void DockBarMove::step(Point m, const Lie& lie) {
    // The grab offsets are taken once per edge and then kept; measuring them again at each step
    // would lose the point the user holds.
    if (!drag_ || drag_->placement != lie.edge) {
        const double g = lie.metrics.edgeGap();
        const double b = lie.metrics.iconSize + 2 * lie.metrics.barPadding();
        Drag next;
        next.placement = lie.edge;
        next.grabDepth = b / 2; // a new edge: the pointer holds the bar's middle
        if (!drag_ && lie.edge == lie.shown) {
            const DockCoordinates at = dockCoordinates(lie.edge, m, lie.dock);
            next.grabAlong = at.along - (lie.barStart + lie.barEnd) / 2;
            // Depth is measured from the bar's screen-side edge and kept within the bar: with a
            // gap of 4 and b of 60, a pointer 34 deep gives 30, and one 2 deep gives 0.
            next.grabDepth = std::min(std::max(at.depth - g, 0.0), b);
        }
        drag_ = next;
    }
    Point anchor = DockBarGestures::dragAnchor(drag_->placement, m, drag_->grabAlong, drag_->grabDepth);
    if (lie.snaps)
        anchor = DockBarGestures::snapped(anchor, drag_->placement, lie.screen, lie.metrics);
    drag_->anchor = anchor;
}

bool DockBarMove::release(std::optional<Drag>& ended) {
    lockedPress.reset();
    ended.reset();
    if (!moving)
        return false;
    moving = false;
    // Empty when the button went up before any step, so the caller has no anchor to store.
    ended = drag_;
    drag_.reset();
    return true;
}

} // namespace harbex
