/*
 * Converts plan-usage samples to and from JSON; decode() rejects anything but an object with a
 * valid timestamp.
 */
#include "Usage/History/ClaudePlanSample.h"

#include "Usage/History/ClaudeJsonFields.h"

namespace harbex {

nlohmann::json ClaudePlanSample::json() const {
    nlohmann::json json{{"timestamp", timestamp.secondsSinceReferenceDate()}};
    claudejson::put(json, "fiveHour", fiveHour);
    claudejson::put(json, "weekly", weekly);
    return json;
}

std::optional<ClaudePlanSample> ClaudePlanSample::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    // Read as a plain number because the key counts from 2001 while Date holds seconds since 1970;
    // the conversion waits until every field has decoded.
    double secondsSince2001 = 0;
    ClaudePlanSample sample;
    if (!claudejson::required(json, "timestamp", secondsSince2001) ||
        !claudejson::optional(json, "fiveHour", sample.fiveHour) ||
        !claudejson::optional(json, "weekly", sample.weekly))
        return std::nullopt;
    sample.timestamp = Date::fromReferenceDate(secondsSince2001);
    return sample;
}

} // namespace harbex
