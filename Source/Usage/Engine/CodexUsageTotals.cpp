/*
 * Sums Codex tokens over three overlapping periods with a single database query. compute derives
 * the three starts, fetches once from the earliest of them, and adds each request to every period
 * it falls into, so one request can count in all three.
 */
#include "Usage/Engine/CodexUsageTotals.h"

namespace harbex {

namespace {

constexpr double fiveHours = 18000;  // seconds
constexpr double sevenDays = 604800; // seconds

// A reset that has already passed says nothing about the running window and is treated like a
// missing one. A reset in 2 hours with a length of 18,000 seconds gives a start 3 hours ago.
Date windowStart(const ProviderWindow* window, Date now, double fallbackLength) {
    if (window && window->resetsAt && window->seconds && *window->resetsAt > now)
        return *window->resetsAt - *window->seconds;
    return now - fallbackLength;
}

} // namespace

Expected<CodexUsageTotals, ClaudeUsageDatabase::Failure>
CodexUsageTotals::compute(ClaudeUsageDatabase& database, const std::optional<ProviderSnapshot>& limits, Date now,
                          const Calendar& calendar) {
    const Date fiveHourStart = windowStart(limits ? limits->session() : nullptr, now, fiveHours);
    const Date weeklyStart = windowStart(limits ? limits->weekly() : nullptr, now, sevenDays);
    const Date todayStart = calendar.startOfDay(now);
    const Date earliest = std::min({fiveHourStart, weeklyStart, todayStart});

    const auto requests = database.codexRequests(earliest, now + 1);
    // A failed query goes back to the caller as an error, so it can't be mistaken for zero usage.
    if (!requests)
        return requests.error();
    CodexUsageTotals totals;
    for (const auto& request : *requests) {
        const std::int64_t tokens = request.input + request.output;
        if (request.timestamp >= todayStart)
            totals.today += tokens;
        if (request.timestamp >= fiveHourStart)
            totals.fiveHour += tokens;
        if (request.timestamp >= weeklyStart)
            totals.weekly += tokens;
    }
    return totals;
}

} // namespace harbex
