#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// What the background helper says about itself in "helper-status.json". The
// helper writes it; the application only reads it to judge the helper's health.
struct AIUsageHelperStatus {
    std::int32_t pid = 0;
    Date startedAt;
    Date heartbeatAt;
    std::optional<Date> lastScanAt;
    std::optional<std::string> lastScan;
    std::vector<std::string> watching;

    // One JSON object, keys sorted, pretty-printed; dates as ISO 8601 without
    // fractions, absent optionals left out.
    std::string encoded() const;
    // Strict: the four required keys must be there, dates must be whole-second
    // ISO 8601 and the pid must fit 32 bits; anything else is no status at all.
    static std::optional<AIUsageHelperStatus> decode(std::string_view bytes);

    bool operator==(const AIUsageHelperStatus&) const = default;
};

} // namespace harbex
