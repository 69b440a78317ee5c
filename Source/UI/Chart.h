#pragma once

// Charts as data: marks of points and the ranges and axes they are drawn in.

#include "UI/Paint.h"

#include <optional>
#include <vector>

namespace harbex::ui {

enum class MarkKind { line, area, bar, rule };

struct ChartPoint {
    double x = 0; // seconds since 1970 for a time axis, or any number
    double y = 0;
};

struct ChartMark {
    MarkKind kind = MarkKind::line;
    std::vector<ChartPoint> points; // a rule mark uses its first point's y (horizontal rule)
    Paint paint = Style::accent;
    double lineWidth = 2;
};

struct ChartSpec {
    std::vector<ChartMark> marks;
    std::optional<double> xMin, xMax, yMin, yMax; // the data's own range when left out
    bool showsGrid = true;
    bool showsTimeAxis = false;  // date labels under the plot (x is seconds since 1970)
    bool showsValueAxis = false; // value labels on the trailing side, with the grid on them
};

} // namespace harbex::ui
