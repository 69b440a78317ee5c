#pragma once

#include "Foundation/Date.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace harbex {

// One observation of Claude's plan usage, as Claude Desktop records it and as
// the usage database keeps it in `plan_samples`. Percentages are 0 to 100.
struct ClaudePlanSample {
    Date timestamp;
    std::optional<double> fiveHour;
    std::optional<double> weekly;

    ClaudePlanSample() = default;
    ClaudePlanSample(Date timestamp, std::optional<double> fiveHour, std::optional<double> weekly)
        : timestamp(timestamp), fiveHour(fiveHour), weekly(weekly) {}

    // {"timestamp": seconds since 2001, "fiveHour": …, "weekly": …}; absent
    // percentages are left out.
    nlohmann::json json() const;
    static std::optional<ClaudePlanSample> decode(const nlohmann::json& json);

    bool operator==(const ClaudePlanSample&) const = default;
};

} // namespace harbex
