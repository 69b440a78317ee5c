/*
 * Formats latency values for display and reduces latency samples to a median and a jitter figure,
 * with pure functions that share no state.
 */
#include "Widgets/System/SpeedTestMath.h"

#include "Widgets/System/NetworkSpeedUnit.h"

#include <algorithm>
#include <cmath>

namespace harbex::SpeedTestMath {

std::string milliseconds(double value) {
    if (!std::isfinite(value) || value < 0 || value >= 1e9)
        return "\u2014";
    if (value >= 10)
        return std::to_string(static_cast<long long>(std::round(value))); // bounded above, so the cast is defined
    return systemLocaleNumber(value, 1);
}

double median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Rounds {10, 14, 12} and {50, 51} give (4 + 2 + 1) / 3, about 2.33. Testing i + 1 < size() keeps
// an empty round from wrapping, as size() - 1 would.
double jitter(const std::vector<std::vector<double>>& rounds) {
    double sum = 0;
    std::size_t count = 0;
    for (const auto& round : rounds)
        for (std::size_t i = 0; i + 1 < round.size(); ++i) {
            sum += std::fabs(round[i + 1] - round[i]);
            ++count;
        }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

} // namespace harbex::SpeedTestMath
