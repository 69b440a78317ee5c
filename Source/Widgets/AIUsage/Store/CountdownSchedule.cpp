/*
 * Works out the moments at which the countdown texts need drawing again. The reset dates are
 * sorted once in the constructor, and next() relies on that order for its binary search. entries()
 * feeds each result back into next(), so one list mixes minute boundaries and resets in time
 * order.
 */
#include "Widgets/AIUsage/Store/CountdownSchedule.h"

#include <algorithm>
#include <cmath>

namespace harbex {

CountdownSchedule::CountdownSchedule(std::vector<Date> dates) : resets(std::move(dates)) {
    std::sort(resets.begin(), resets.end());
}

CountdownSchedule CountdownSchedule::forPopup(const AIUsageValues& values) {
    std::vector<Date> dates;
    auto add = [&](const UsageResetState& state) {
        if (const auto date = state.resetDate())
            dates.push_back(*date);
    };
    if (values.codexLimits && values.codexLimits->primary)
        add(values.codexLimits->primary->resetState);
    if (values.codexLimits && values.codexLimits->secondary)
        add(values.codexLimits->secondary->resetState);
    if (values.claude && values.claude->limits.fiveHour)
        add(values.claude->limits.fiveHour->resetState);
    if (values.claude && values.claude->limits.weekly)
        add(values.claude->limits.weekly->resetState);
    return CountdownSchedule(std::move(dates));
}

Date CountdownSchedule::next(Date current) const {
    const double seconds = current.secondsSince1970;
    // Adding 1 after the floor keeps the boundary strictly later than current: 125 gives 180, and
    // so does 120. A reset at 150 would win from 125, while upper_bound skips one equal to
    // current, so the schedule moves on.
    const double boundary = std::isfinite(seconds) ? (std::floor(seconds / 60) + 1) * 60 : seconds + 60;
    Date result(boundary);
    const auto after = std::upper_bound(resets.begin(), resets.end(), current);
    if (after != resets.end() && *after < result)
        result = *after;
    return result;
}

std::vector<Date> CountdownSchedule::entries(Date start, int count) const {
    std::vector<Date> dates;
    Date current = start;
    for (int i = 0; i < count; ++i) {
        dates.push_back(current);
        current = next(current);
    }
    return dates;
}

} // namespace harbex
