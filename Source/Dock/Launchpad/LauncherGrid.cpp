/*
 * Holds the arithmetic of the launcher grid: cell sizes, tile positions, icon sizes, and where
 * scrolling comes to rest. The grid functions are pure and work along one scroll axis, with a step
 * of one cell plus its gap. The two scroll helpers at the end keep state between events.
 */
#include "Dock/Launchpad/LauncherGrid.h"

#include <algorithm>
#include <cmath>

namespace harbex {

// Spacing lies only between cells. A vertical grid 1000 wide with 5 columns, spacing 10 and hover
// room 4 has 1000 - 12 - 8 - 40 = 940 left, so cells are 188 wide.
LauncherGrid::Shape LauncherGrid::shape(Size area, int columnSetting, int metricsRows, bool compact, bool horizontal,
                                        double spacing, Size hoverRoom) {
    const int wantedColumns = columnSetting + (compact ? 2 : 0);
    const int wantedRows = metricsRows + (compact ? 1 : 0);
    Shape s;
    s.columns = std::max(wantedColumns, 1);
    s.rows = std::max(wantedRows, 1);
    s.spacing = spacing;
    const double width = area.width - (horizontal ? 0 : 12) - 2 * hoverRoom.width - spacing * (s.columns - 1);
    s.cell.width = wantedColumns > 0 ? width / wantedColumns : width;
    const double height = area.height - (horizontal ? 12 : 0) - hoverRoom.height - spacing * (s.rows - 1);
    s.cell.height = height / s.rows;
    s.step = spacing + (horizontal ? s.cell.width : s.cell.height);
    return s;
}

// Within 6% of a line the nearest line wins whatever the direction; otherwise the direction
// decides. With step 100, offset 205 gives 2 and 295 gives 3, while 250 gives 3 forwards and 2
// backwards.
int LauncherGrid::snapIndex(double offset, double step, double direction) {
    const double q = offset / step;
    const double b = std::floor(q);
    const double f = q - b;
    if (f < 0.06)
        return int(b);
    if (f > 0.94)
        return int(b) + 1;
    return int(b) + (direction > 0 ? 1 : 0);
}

std::optional<double> LauncherGrid::snapTarget(double offset, double step, double maxOffset, double direction) {
    if (step <= 0)
        return std::nullopt;
    const double target = std::min(maxOffset, step * snapIndex(offset, step, direction));
    // Half a point or less is close enough, so no further movement is asked for.
    if (std::fabs(target - offset) <= 0.5)
        return std::nullopt;
    return target;
}

double LauncherGrid::clamped(double x, double maxOffset) { return std::min(maxOffset, std::max(x, 0.0)); }

// Counts from the nearest line: offset 240, step 100 and one step forward give 300, or maxOffset
// if that is smaller.
double LauncherGrid::moveTarget(double offset, double step, int by, double maxOffset) {
    if (step <= 0)
        return offset;
    const double index = std::round(offset / step);
    return clamped((index + by) * step, maxOffset);
}

Size LauncherGrid::Layout::size(int count) const {
    const int per = vertical ? columns : rows;
    // Rounds up: 13 tiles in 5 columns need 17 / 5 = 3 lines. An empty grid still takes one.
    const int lines = std::max((count + per - 1) / per, 1);
    const int columnCount = vertical ? columns : lines;
    const int rowCount = vertical ? lines : rows;
    return {cell.width * columnCount + gap * std::max(columnCount - 1, 0),
            cell.height * rowCount + gap * std::max(rowCount - 1, 0)};
}

// Vertical grids fill row by row, horizontal ones column by column: index 7 is row 1, column 2
// with 5 columns, but row 3, column 1 with 4 rows.
Point LauncherGrid::Layout::origin(int index) const {
    const int row = vertical ? index / columns : index % rows;
    const int column = vertical ? index % columns : index / rows;
    return {(cell.width + gap) * column, (cell.height + gap) * row};
}

// For a setting of 80 in a 100 by 110 cell, the label and margin leave 110 - 32 - 10 = 68, which
// wins. The floor of 24 holds even in smaller cells.
double LauncherGrid::tileIconSize(double iconSetting, Size cell, bool compact) {
    const double label = compact ? 16 : 32;
    return std::max(24.0, std::min({iconSetting * (compact ? 0.72 : 1.0), cell.width, cell.height - label - 10}));
}

// The extra scale on hover: 96 over 64 gives 0.5, and equal sizes still grow by 0.1.
double LauncherGrid::hoverGrowth(double hoverSetting, double iconSetting) {
    return std::max(hoverSetting / std::max(iconSetting, 1.0) - 1, 0.1);
}

// Tiny changes keep the last direction but still update the offset.
void ScrollTracker::follow(double newOffset) {
    if (std::fabs(newOffset - offset) > 0.01)
        direction = offset < newOffset ? 1 : -1;
    offset = newOffset;
}

std::optional<int> PageScrollStepper::feed(double scrollingDeltaY, double now) {
    if (now - lastEvent > burstGap) {
        accumulated = 0;
        steppedThisBurst = false;
    }
    lastEvent = now;
    // Events inside the limit are dropped without being added up, yet they still prolong the burst
    // through lastEvent.
    if (steppedThisBurst && now - lastStep < repeatLimit)
        return std::nullopt;
    // The sign flips: two deltas of 0.02 add up to -1.2 and return -1. The sum then restarts at
    // zero, so the excess is not carried over.
    accumulated += -30 * scrollingDeltaY;
    if (std::fabs(accumulated) < 1)
        return std::nullopt;
    const int direction = accumulated > 0 ? 1 : -1;
    accumulated = 0;
    lastStep = now;
    steppedThisBurst = true;
    return direction;
}

} // namespace harbex
