/*
 * Computes the geometry and text of a ring gauge and a sparkline from plain numbers. Both
 * functions are pure and deal with non-finite input before it can reach a coordinate or an integer
 * conversion.
 */
#include "Widgets/System/GaugeFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harbex {

RingFigures ringFigures(double fraction, const std::optional<std::string>& valueText) {
    RingFigures figures;
    const double percent = fraction * 100;
    // Tested on the percentage, since a finite fraction can still overflow when multiplied by 100.
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e15) {
        figures.text = valueText.value_or("\u2014");
        return figures;
    }
    // Zero and negative fractions leave the arc unset. 0.256 gives an arc of 0.256 and the text
    // "26".
    if (fraction > 0)
        figures.arc = std::min(fraction, 1.0);
    if (valueText) {
        figures.text = *valueText;
    } else {
        long long whole = static_cast<long long>(std::round(percent)); // bounded above, so defined
        if (whole == 0)
            whole = 0;
        figures.text = std::to_string(whole);
    }
    return figures;
}

std::vector<std::pair<double, double>> sparklinePoints(const std::vector<double>& values, double maxValue, double width,
                                                       double height) {
    // Keeps the divisor above zero: with a maximum of 0, zeros stay at the bottom and ordinary
    // positive values touch the top.
    const double divisor = std::isfinite(maxValue) ? std::max(maxValue, std::numeric_limits<double>::min())
                                                   : std::numeric_limits<double>::max();
    // At least one step, so a single value lands at x = 0 instead of dividing by zero.
    const double steps = static_cast<double>(std::max<std::size_t>(values.size(), 2) - 1);
    std::vector<std::pair<double, double>> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = std::isfinite(values[i]) ? values[i] : 0;
        // y grows downwards. Values 0, 5, 20 with a maximum of 10 in a 100 by 40 space give (0,
        // 40), (50, 20), (100, 0).
        points.emplace_back(width * static_cast<double>(i) / steps, height * (1 - std::min(value / divisor, 1.0)));
    }
    return points;
}

} // namespace harbex
