#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

// What a ring gauge draws, worked out without a drawing layer.
struct RingFigures {
    std::optional<double> arc; // 0…1 of the circle; none draws no arc
    std::string text;          // the centre value
};

// The arc is clamped to the circle, the text is not (1.3 shows "130"). A
// fraction that is not finite, or too large for a whole number, shows "—"
// and no arc: NaN and infinity are never converted to an integer.
RingFigures ringFigures(double fraction, const std::optional<std::string>& valueText = std::nullopt);

// The points of a sparkline in a w × h space, left to right; values at or
// above `maxValue` touch the top. A value that is not finite lies on the bottom.
std::vector<std::pair<double, double>> sparklinePoints(const std::vector<double>& values, double maxValue, double width,
                                                       double height);

} // namespace harbex
