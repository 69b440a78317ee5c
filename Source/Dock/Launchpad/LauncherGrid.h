#pragma once

#include "Foundation/Geometry.h"

#include <optional>

namespace harbex {

// The paged app grid's arithmetic: cell sizes, steps, snapping, the fixed
// layout of its cells and the sideways wheel. Pure, apart from the tracker
// and stepper values the grid keeps.
namespace LauncherGrid {

struct Shape {
    int columns = 1; // visible columns, at least 1
    int rows = 1;    // visible rows, at least 1
    Size cell;
    double spacing = 0;
    double step = 0; // one row (vertical paging) or one column (horizontal), with the gap
};

// `area` is what the grid is given; `hoverRoom` the card's room for a grown icon.
Shape shape(Size area, int columnSetting, int metricsRows, bool compact, bool horizontal, double spacing,
            Size hoverRoom);

// Where a snap lands, in steps: back within 6 % of a step, on beyond 94 %,
// otherwise the way the last movement went.
int snapIndex(double offset, double step, double direction);
// The offset a snap scrolls to, or none when it is already within half a point.
std::optional<double> snapTarget(double offset, double step, double maxOffset, double direction);
// The offset one arrow key or wheel step scrolls to.
double moveTarget(double offset, double step, int by, double maxOffset);
double clamped(double x, double maxOffset);

// The grid's own layout: every cell the same size, rows filled left to right
// (vertical paging) or columns top to bottom (horizontal).
struct Layout {
    int columns = 1;
    int rows = 1;
    bool vertical = true;
    Size cell;
    double gap = 0;

    Size size(int count) const;
    Point origin(int index) const; // top-left corner, from the bounds' top left
};

// An icon in a tile of the paged grid.
double tileIconSize(double iconSetting, Size cell, bool compact);
// How much a hovered icon grows: at least 0.1.
double hoverGrowth(double hoverSetting, double iconSetting);

} // namespace LauncherGrid

// What the grid knows of its scroll view between events.
struct ScrollTracker {
    double offset = 0;
    double maxOffset = 0;
    double direction = 1;
    bool snapping = false;
    bool fingersDown = false;
    double lastInput = -1e18; // seconds

    // A new offset: the direction follows any movement above 0.01 point.
    void follow(double newOffset);
};

// The sideways wheel: the first notch of a burst steps at once, then at most
// one step per 0.6 s while the wheel keeps turning (gaps under 0.22 s).
struct PageScrollStepper {
    static constexpr double burstGap = 0.22;   // seconds
    static constexpr double repeatLimit = 0.6; // seconds

    double accumulated = 0;
    double lastEvent = -1e18;
    double lastStep = -1e18;
    bool steppedThisBurst = false;

    // A wheel event's scrollingDeltaY at `now`: the step to take (+1 forward), if any.
    // Every event fed is consumed.
    std::optional<int> feed(double scrollingDeltaY, double now);
};

} // namespace harbex
