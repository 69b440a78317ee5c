/*
 * Works out the current five-hour and weekly limits from a status line snapshot and a desktop
 * sample. For each window it makes a reading from either source and keeps the newer, so the two
 * limits may come from different sources. The status line brings its reset time along, while for
 * the desktop one is estimated from the first activity. A reading's windowEnded holds for the
 * `now` it was made with; hasReset answers the same question for another time.
 */
#include "Usage/Providers/ClaudeAccountLimits.h"

#include "Usage/Engine/AIUsageSource.h"

#include <algorithm>

namespace harbex {

namespace {

using Reading = ClaudeAccountLimits::Reading;

bool ended(const UsageResetState& reset, Date observedAt, double length, Date at) {
    switch (reset.kind) {
    case UsageResetState::Case::exact:
    case UsageResetState::Case::estimated: return reset.date <= at;
    case UsageResetState::Case::notStarted: return true;
    // With no reset time known, the window is surely over once a full length has passed since the
    // sample: one of five hours seen at 10:00 counts as ended from 15:00 on.
    case UsageResetState::Case::unknown: return at - observedAt >= length;
    }
    return false;
}

std::optional<Reading> fromStatusLine(const std::optional<ClaudeLimitWindow>& window, double length, Date now) {
    if (!window)
        return std::nullopt;
    Reading reading;
    reading.percentage = window->usedPercentage;
    reading.observedAt = window->observedAt;
    reading.length = length;
    reading.source = AIUsageSource::claudeStatusLine;
    reading.resetState = UsageResetState::exact(window->resetsAt);
    reading.windowEnded = ended(reading.resetState, reading.observedAt, length, now);
    return reading;
}

// Desktop tells the percentage only. The window began with the first activity
// after the later of its last observed reset and one window length before the
// sample; it resets one length after that.
std::optional<Reading> fromDesktop(const std::optional<ClaudePlanSample>& sample, std::optional<double> percentage,
                                   std::optional<Date> observedReset, double length, Date now,
                                   const ClaudeAccountLimits::FirstActivity& firstActivity) {
    if (!sample || !percentage)
        return std::nullopt;
    Reading reading;
    reading.percentage = *percentage;
    reading.observedAt = sample->timestamp;
    reading.length = length;
    reading.source = AIUsageSource::claudeDesktop;

    // A window that covers the sample can't have begun more than one length before it, and a reset
    // seen later than that moves the bound forward. With a sample at 14:00, five hours and a reset
    // at 11:00, the search starts at 11:00; first activity at 11:20 then puts the next reset at
    // 16:20.
    Date earliestStart = sample->timestamp - length;
    if (observedReset)
        earliestStart = std::max(earliestStart, *observedReset);
    // At zero use, a start after the sample is accepted as a window begun since. Without an
    // accepted start, zero use means not started and anything above it leaves the reset unknown.
    const auto start = firstActivity ? firstActivity(earliestStart) : std::nullopt;
    // A start after a sample that already shows use belongs to no window we know.
    if (start && (*start <= sample->timestamp || *percentage <= 0))
        reading.resetState = UsageResetState::estimated(*start + length);
    else if (*percentage <= 0)
        reading.resetState = UsageResetState::notStarted();
    else
        reading.resetState = UsageResetState::unknown();
    reading.windowEnded = ended(reading.resetState, reading.observedAt, length, now);
    return reading;
}

std::optional<Reading> newer(std::optional<Reading> statusLine, std::optional<Reading> desktop) {
    if (!desktop)
        return statusLine;
    if (!statusLine)
        return desktop;
    // On equal times the status line wins, as its reset time is exact and not an estimate.
    return desktop->observedAt > statusLine->observedAt ? desktop : statusLine;
}

} // namespace

// Worked out afresh, so a reading that is kept can turn out to be over although windowEnded was
// false when it was made.
bool ClaudeAccountLimits::Reading::hasReset(Date at) const { return ended(resetState, observedAt, length, at); }

std::optional<Date> ClaudeAccountLimits::updatedAt() const {
    if (fiveHour && weekly)
        return std::max(fiveHour->observedAt, weekly->observedAt);
    if (fiveHour)
        return fiveHour->observedAt;
    if (weekly)
        return weekly->observedAt;
    return std::nullopt;
}

ClaudeAccountLimits ClaudeAccountLimits::current(const std::optional<ClaudeLimitSnapshot>& statusLine,
                                                 const std::optional<ClaudePlanSample>& desktop,
                                                 const ObservedResets& observed, Date now,
                                                 const FirstActivity& firstActivity) {
    ClaudeAccountLimits limits;
    // A missing snapshot or sample is passed on as nullopt, which leaves the choice to the other
    // source; with neither, the limit stays empty.
    limits.fiveHour = newer(fromStatusLine(statusLine ? statusLine->fiveHour : std::nullopt, fiveHourLength, now),
                            fromDesktop(desktop, desktop ? desktop->fiveHour : std::nullopt, observed.fiveHour,
                                        fiveHourLength, now, firstActivity));
    limits.weekly = newer(fromStatusLine(statusLine ? statusLine->weekly : std::nullopt, weeklyLength, now),
                          fromDesktop(desktop, desktop ? desktop->weekly : std::nullopt, observed.weekly, weeklyLength,
                                      now, firstActivity));
    return limits;
}

} // namespace harbex
