#include "UI/ChartTicks.h"

#include <cmath>
#include <cstdio>

namespace harbex::ui {

namespace {

constexpr double twoDays = 2 * 86400; // seconds

} // namespace

std::vector<ChartTick> timeAxisTicks(double start, double end, int count, const Calendar& calendar) {
    if (count < 1 || !(end >= start))
        return {};
    const char* pattern = end - start < twoDays ? "HH:mm" : "d MMM";
    if (count == 1 || end == start)
        return {{start, calendar.format(Date(start), pattern)}};
    std::vector<ChartTick> ticks;
    for (int i = 0; i < count; ++i) {
        const double value = start + (end - start) * i / (count - 1);
        ticks.push_back({value, calendar.format(Date(value), pattern)});
    }
    return ticks;
}

std::vector<ChartTick> valueAxisTicks(double minimum, double maximum, int count) {
    if (count < 1 || !std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum))
        return {};
    const double rough = (maximum - minimum) / count;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    double step = magnitude;
    // A step a little under the rough one is fine: a few more labels beat too few.
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * magnitude >= rough * 0.75) {
            step = factor * magnitude;
            break;
        }
    const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
    std::vector<ChartTick> ticks;
    // Whole steps from the first multiple at or above the minimum; a hair of slack absorbs rounding.
    for (double n = std::ceil(minimum / step - 1e-9); n * step <= maximum + step * 1e-9; ++n) {
        double value = n * step;
        if (std::abs(value) < step * 1e-9)
            value = 0; // no "-0"
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        ticks.push_back({value, text});
    }
    return ticks;
}

} // namespace harbex::ui
