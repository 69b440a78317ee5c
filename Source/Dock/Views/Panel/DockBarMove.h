#pragma once

#include "Dock/Layout/DockMetrics.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>

namespace harbex {

// Moving the whole bar to another edge or point of the screen, and the
// locked layout's refusal to. A press arms the move (with Command from
// anywhere on the dock, without a modifier only from empty bar space), each
// drag moves the bar's anchor with the pointer, keeping the grabbed point
// under it while the edge stays the same, and the release leaves the anchor
// for the caller to store. Points are screen points with y up. Main thread only.
class DockBarMove {
public:
    // The bar being dragged: the edge it goes to and the middle of its
    // screen-side edge; the placement uses these instead of the settings.
    struct Drag {
        DockPlacement placement = DockPlacement::bottom;
        Point anchor;
        double grabAlong = 0;
        double grabDepth = 0;
    };

    struct Press {
        Point at;
        bool onPanel = true;
        bool commandHeld = false;
        bool controlHeld = false;
        bool overNotice = false;
        bool overEmptyBarSpace = false;
    };
    struct Settings {
        bool layoutLocked = false;
        bool freePosition = false;
        bool besideMacDock = false;
        bool suppressed = false;
    };
    // What one drag step needs of the dock as it lies now.
    struct Lie {
        DockPlacement edge = DockPlacement::bottom;  // the edge the pointer's place resolves to
        DockPlacement shown = DockPlacement::bottom; // the edge the dock is on
        DockMetrics metrics;
        Rect dock;           // the panel's frame less its top inset
        double barStart = 0; // the unmagnified bar along the edge
        double barEnd = 0;
        bool snaps = false; // Option held: twelfths of the screen and its edges
        Rect screen;
    };

    static constexpr double lockedSlop = 6; // points a locked press may move without the notice

    // A left press; true when it starts a move (the press then goes no further).
    bool press(const Press& press, const Settings& settings);
    // A drag to `at`. True when it moves the bar (the caller takes one step
    // with `step`); `lockedNotice` tells when the locked notice is due (once a press).
    bool dragged(Point at, bool& lockedNotice);
    // One step of a move to `at`.
    void step(Point at, const Lie& lie);
    // The release: true when a move was in progress. The drag that ended, if
    // the bar moved at all, is handed back.
    bool release(std::optional<Drag>& ended);

    bool isMoving() const { return moving; }
    const std::optional<Drag>& drag() const { return drag_; }

private:
    bool moving = false;
    std::optional<Drag> drag_;
    std::optional<Point> lockedPress;
};

} // namespace harbex
