#pragma once

#include "Foundation/Date.h"
#include "Usage/History/ClaudeStatusPayload.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace harbex {

// One plan-limit reading, one line of "limit-samples.jsonl".
struct ClaudeLimitSample {
    Date timestamp;
    std::optional<double> fiveHourPercentage;
    std::optional<Date> fiveHourResetsAt;
    std::optional<double> weeklyPercentage;
    std::optional<Date> weeklyResetsAt;
    std::optional<std::string> model;
    std::optional<double> sessionCost;

    ClaudeLimitSample() = default;
    ClaudeLimitSample(const ClaudeStatusPayload& payload, Date at);

    // Everything but the timestamp agrees; this is what "changed" means when
    // deciding whether to append a sample.
    bool sameReading(const ClaudeLimitSample& other) const;

    nlohmann::json json() const;
    static std::optional<ClaudeLimitSample> decode(const nlohmann::json& json);

    bool operator==(const ClaudeLimitSample&) const = default;
};

} // namespace harbex
