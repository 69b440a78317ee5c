#pragma once

// Where a chart's axes put their labels, as plain numbers and text so that
// they can be checked without drawing.

#include "Foundation/Calendar.h"

#include <string>
#include <vector>

namespace harbex::ui {

struct ChartTick {
    double value = 0; // seconds since 1970 on the time axis
    std::string label;
    bool operator==(const ChartTick&) const = default;
};

// `count` evenly spaced dates from `start` to `end`, both ends included, as
// "HH:mm" when the span is under two days and "d MMM" otherwise.
std::vector<ChartTick> timeAxisTicks(double start, double end, int count, const Calendar& calendar);

// Round values (1, 2 or 5 times a power of ten apart) inside `minimum`…`maximum`,
// about `count` of them, with as many decimals as the step needs.
std::vector<ChartTick> valueAxisTicks(double minimum, double maximum, int count = 4);

} // namespace harbex::ui
