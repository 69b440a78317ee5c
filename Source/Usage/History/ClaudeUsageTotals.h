#pragma once

#include "Foundation/Calendar.h"
#include "Usage/History/ClaudeCost.h"
#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstdint>
#include <optional>

namespace harbex {

class ClaudePricing;

// Tokens and cost for today, the current five-hour window and the current
// week, as the AI-usage widget shows them.
struct ClaudeUsageTotals {
    struct Tokens {
        std::int64_t input = 0;
        std::int64_t output = 0;
        std::int64_t cacheWrite = 0; // the one-hour part included
        std::int64_t cacheRead = 0;
        std::int64_t requests = 0;

        std::int64_t total() const { return input + output + cacheWrite + cacheRead; }
        bool operator==(const Tokens&) const = default;
    };

    struct Period {
        Date start;
        Tokens tokens;
        ClaudeCost cost;
        // The start is a plan window's that has not reset yet; false for today
        // and for a start that is only estimated.
        bool matchesLimitWindow = false;
        bool operator==(const Period&) const = default;
    };

    Period today;
    Period fiveHour;
    Period week;
    std::optional<Date> lastActivity; // the newest request counted

    // Reads the database once, for the widest period, and fills all three in
    // one pass. Requests stamped up to a minute after `now` count too: clocks
    // of the machine and of the transcript writer drift a little.
    static ClaudeUsageDatabase::Result<ClaudeUsageTotals> compute(ClaudeUsageDatabase& database,
                                                                  const ClaudePricing& pricing,
                                                                  const std::optional<ClaudeLimitSnapshot>& snapshot,
                                                                  Date now, const Calendar& calendar);

    bool operator==(const ClaudeUsageTotals&) const = default;
};

} // namespace harbex
