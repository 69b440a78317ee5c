/*
 * Turns a status payload into a flat sample with a time, compares samples, and moves them to and
 * from JSON. Writing and reading use the same key names, so a key changed in one must change in
 * the other or stored values are lost.
 */
#include "Usage/History/ClaudeLimitSample.h"

#include "Usage/History/ClaudeJsonFields.h"

namespace harbex {

// A window missing from the payload leaves its percentage and reset time unset, which is not the
// same as 0 percent used.
ClaudeLimitSample::ClaudeLimitSample(const ClaudeStatusPayload& payload, Date at)
    : timestamp(at), model(payload.model), sessionCost(payload.sessionCost) {
    if (payload.fiveHour) {
        fiveHourPercentage = payload.fiveHour->usedPercentage;
        fiveHourResetsAt = payload.fiveHour->resetsAt;
    }
    if (payload.weekly) {
        weeklyPercentage = payload.weekly->usedPercentage;
        weeklyResetsAt = payload.weekly->resetsAt;
    }
}

// Leaves out the timestamp, so the same values taken at two moments count as one reading. Unset
// matches only unset.
bool ClaudeLimitSample::sameReading(const ClaudeLimitSample& other) const {
    return fiveHourPercentage == other.fiveHourPercentage && fiveHourResetsAt == other.fiveHourResetsAt &&
           weeklyPercentage == other.weeklyPercentage && weeklyResetsAt == other.weeklyResetsAt &&
           model == other.model && sessionCost == other.sessionCost;
}

nlohmann::json ClaudeLimitSample::json() const {
    nlohmann::json json{{"timestamp", timestamp.secondsSince1970}};
    claudejson::put(json, "fiveHourPercentage", fiveHourPercentage);
    claudejson::put(json, "fiveHourResetsAt", fiveHourResetsAt);
    claudejson::put(json, "weeklyPercentage", weeklyPercentage);
    claudejson::put(json, "weeklyResetsAt", weeklyResetsAt);
    claudejson::put(json, "model", model);
    claudejson::put(json, "sessionCost", sessionCost);
    return json;
}

// Only the timestamp must be present. Any field of the wrong type rejects the whole sample, and
// the partly filled one is dropped.
std::optional<ClaudeLimitSample> ClaudeLimitSample::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    ClaudeLimitSample sample;
    if (!claudejson::required(json, "timestamp", sample.timestamp) ||
        !claudejson::optional(json, "fiveHourPercentage", sample.fiveHourPercentage) ||
        !claudejson::optional(json, "fiveHourResetsAt", sample.fiveHourResetsAt) ||
        !claudejson::optional(json, "weeklyPercentage", sample.weeklyPercentage) ||
        !claudejson::optional(json, "weeklyResetsAt", sample.weeklyResetsAt) ||
        !claudejson::optional(json, "model", sample.model) ||
        !claudejson::optional(json, "sessionCost", sample.sessionCost))
        return std::nullopt;
    return sample;
}

} // namespace harbex
