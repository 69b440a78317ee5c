#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <cstdint>
#include <optional>

namespace harbex {

// Codex tokens (input plus output) of today, the five-hour window and the
// weekly window. A window starts its length before its reset when Codex told
// both; otherwise it is the last five hours, or the last seven days.
struct CodexUsageTotals {
    std::int64_t today = 0;
    std::int64_t fiveHour = 0;
    std::int64_t weekly = 0;

    static Expected<CodexUsageTotals, ClaudeUsageDatabase::Failure>
    compute(ClaudeUsageDatabase& database, const std::optional<ProviderSnapshot>& limits, Date now,
            const Calendar& calendar);

    bool operator==(const CodexUsageTotals&) const = default;
};

} // namespace harbex
