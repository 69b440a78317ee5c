#pragma once

#include "Usage/History/ClaudeUsageTotals.h"
#include "Usage/Providers/ClaudeAccountLimits.h"

#include <cstdint>

namespace harbex {

// The Claude usage read from the history: the account limits, the requests
// counted today, in the five-hour window and this week, and how much is stored.
struct ClaudeUsage {
    ClaudeAccountLimits limits;
    ClaudeUsageTotals totals;
    std::int64_t storedRequests = 0;
    bool isReadingHistory = false; // a first scan is still reading the transcripts

    bool operator==(const ClaudeUsage&) const = default;
};

} // namespace harbex
