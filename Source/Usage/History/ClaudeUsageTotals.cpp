/*
 * Sums Claude requests into three overlapping periods. windowStart settles the two plan periods
 * from the snapshot, the calendar gives today's start, and one query from the earliest start feeds
 * a single loop. That loop prices each request once and passes it to add for the periods already
 * begun at its timestamp. A failed query returns its error, with no partial totals.
 */
#include "Usage/History/ClaudeUsageTotals.h"

#include "Usage/History/ClaudePricing.h"

#include <algorithm>

namespace harbex {

namespace {

constexpr double fiveHours = 18'000; // seconds
constexpr double oneWeek = 604'800;  // seconds
constexpr double futureSlack = 60;   // seconds

// Where a plan window's period starts: its known start while it runs, its
// reset once it has reset (nothing newer is known), else an estimate.
ClaudeUsageTotals::Period windowStart(const std::optional<ClaudeLimitWindow>& window, double length, Date now) {
    ClaudeUsageTotals::Period period;
    if (!window) {
        period.start = now - length;
        return period;
    }
    // At the reset instant itself the new period has begun. With a five-hour reset at 10:00, the
    // start is 05:00 at 09:59 and 10:00 from 10:00 on, when matchesLimitWindow stays false.
    if (now >= window->resetsAt) {
        period.start = window->resetsAt;
        return period;
    }
    period.start = window->resetsAt - length;
    period.matchesLimitWindow = true;
    return period;
}

void add(ClaudeUsageTotals::Period& period, const ClaudeRequest& request, const ClaudeCost& cost) {
    period.tokens.input += request.inputTokens;
    period.tokens.output += request.outputTokens;
    period.tokens.cacheWrite += request.cacheWriteTokens;
    period.tokens.cacheRead += request.cacheReadTokens;
    period.tokens.requests += 1;
    period.cost += cost;
}

} // namespace

ClaudeUsageDatabase::Result<ClaudeUsageTotals>
ClaudeUsageTotals::compute(ClaudeUsageDatabase& database, const ClaudePricing& pricing,
                           const std::optional<ClaudeLimitSnapshot>& snapshot, Date now, const Calendar& calendar) {
    ClaudeUsageTotals totals;
    totals.fiveHour = windowStart(snapshot ? snapshot->fiveHour : std::nullopt, fiveHours, now);
    totals.week = windowStart(snapshot ? snapshot->weekly : std::nullopt, oneWeek, now);
    totals.today.start = calendar.startOfDay(now);

    // The week is not always the widest: one that reset at 09:00 today starts after midnight, so
    // all three starts are compared.
    const Date from = std::min({totals.fiveHour.start, totals.today.start, totals.week.start});
    auto requests = database.requests(from, now + futureSlack);
    if (!requests)
        return requests.error();

    ClaudePricing::ModelCache prices(pricing);
    for (const auto& request : *requests) {
        const ClaudeCost cost = ClaudePricing::cost(request, prices.price(request.model, request.timestamp));
        for (Period* period : {&totals.today, &totals.fiveHour, &totals.week})
            if (period->start <= request.timestamp)
                add(*period, request, cost);
        // The last row visited wins, so this relies on requests coming in ascending time order.
        totals.lastActivity = request.timestamp;
    }
    return totals;
}

} // namespace harbex
