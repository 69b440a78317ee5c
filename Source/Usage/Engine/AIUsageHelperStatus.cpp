/*
 * Turns the helper's status into JSON text and back. Decoding checks that the required members are
 * present, then fills a fresh status and answers none at the first member that doesn't fit, so a
 * caller gets a complete status or nothing. Both directions have to agree on key names and on the
 * date form.
 */
#include "Usage/Engine/AIUsageHelperStatus.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace harbex {

namespace {

// The helper's dates carry whole seconds; a fraction means another writer.
std::optional<Date> wholeSecondDate(const nlohmann::json& value) {
    // Has to come before `get_ref`, which throws when the value isn't a string.
    if (!value.is_string())
        return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.find('.') != std::string::npos)
        return std::nullopt;
    return parseISO8601(text);
}

} // namespace

std::string AIUsageHelperStatus::encoded() const {
    nlohmann::json object = nlohmann::json::object(); // a std::map underneath: keys come out sorted
    object["pid"] = pid;
    object["startedAt"] = formatISO8601(startedAt);
    object["heartbeatAt"] = formatISO8601(heartbeatAt);
    if (lastScanAt)
        object["lastScanAt"] = formatISO8601(*lastScanAt);
    if (lastScan)
        object["lastScan"] = *lastScan;
    object["watching"] = watching;
    return object.dump(2);
}

std::optional<AIUsageHelperStatus> AIUsageHelperStatus::decode(std::string_view bytes) {
    // With exceptions off, malformed text gives a discarded value. That isn't an object either, so
    // the next test covers bad syntax and a wrong top-level type alike.
    const auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    const auto member = [&](const char* key) -> const nlohmann::json* {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };

    const auto* pid = member("pid");
    const auto* startedAt = member("startedAt");
    const auto* heartbeatAt = member("heartbeatAt");
    const auto* watching = member("watching");
    if (!pid || !startedAt || !heartbeatAt || !watching)
        return std::nullopt;
    // Holds for signed and unsigned integers; a pid written as 12.0 is a floating-point number and
    // is refused.
    if (!pid->is_number_integer())
        return std::nullopt;
    // An unsigned reading above the signed range would wrap round to a negative pid.
    if (pid->is_number_unsigned() &&
        pid->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    const auto pidValue = pid->get<std::int64_t>();
    // The parser stores non-negative integers as unsigned, so those were bounded above. What this
    // adds is the lower bound: -2147483649 is refused before the cast could change its value.
    if (pidValue < std::numeric_limits<std::int32_t>::min() || pidValue > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;

    AIUsageHelperStatus status;
    status.pid = static_cast<std::int32_t>(pidValue);
    auto started = wholeSecondDate(*startedAt);
    auto heartbeat = wholeSecondDate(*heartbeatAt);
    if (!started || !heartbeat)
        return std::nullopt;
    status.startedAt = *started;
    status.heartbeatAt = *heartbeat;

    if (!watching->is_array())
        return std::nullopt;
    // One entry that isn't a string rejects the whole status; an empty array is fine.
    for (const auto& entry : *watching) {
        if (!entry.is_string())
            return std::nullopt;
        status.watching.push_back(entry.get<std::string>());
    }

    // An absent key and an explicit null both leave the member unset, but a value that is there
    // and malformed rejects the whole status.
    if (const auto* lastScanAt = member("lastScanAt"); lastScanAt && !lastScanAt->is_null()) {
        auto at = wholeSecondDate(*lastScanAt);
        if (!at)
            return std::nullopt;
        status.lastScanAt = *at;
    }
    if (const auto* lastScan = member("lastScan"); lastScan && !lastScan->is_null()) {
        if (!lastScan->is_string())
            return std::nullopt;
        status.lastScan = lastScan->get<std::string>();
    }
    return status;
}

} // namespace harbex
