/*
 * Turns a provider's live window into a reading, names long windows by their length in days, and
 * decides from the reset state whether the recorded percentage still holds.
 */
#include "Widgets/AIUsage/Store/CodexLimitReading.h"

#include <cmath>
#include <cstdio>

namespace harbex {

bool CodexLimitReading::hasReset(Date at) const {
    using Case = UsageResetState::Case;
    switch (resetState.kind) {
    case Case::exact:
    case Case::estimated: return resetState.date <= at;
    case Case::notStarted: return true;
    case Case::unknown: return windowEnded;
    }
    return windowEnded;
}

std::string CodexLimitReading::longLimitName(double length) {
    // 604800 s is 7 days, so "Weekly Limit"; 259200 s is 3, so "3-Day Limit".
    const double days = length / 86400;
    if (days >= 6 && days <= 8)
        return "Weekly Limit";
    if (days >= 27 && days <= 32)
        return "Monthly Limit";
    // std::round rounds halves away from zero.
    return std::to_string(static_cast<long long>(std::round(days))) + "-Day Limit";
}

CodexLimitReading CodexLimitReading::from(const ProviderWindow& window, Date fetchedAt) {
    CodexLimitReading reading;
    reading.percentage = window.usedPercent;
    reading.observedAt = fetchedAt;
    reading.length = window.seconds.value_or(18000);
    // Without a reset time, windowEnded stays false too, so hasReset() keeps answering false.
    reading.resetState = window.resetsAt ? UsageResetState::exact(*window.resetsAt) : UsageResetState::unknown();
    return reading;
}

} // namespace harbex
