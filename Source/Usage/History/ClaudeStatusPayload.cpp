#include "Usage/History/ClaudeStatusPayload.h"

#include "Foundation/LenientNumber.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbex {

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* stringValue(const nlohmann::json* value) {
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The members parse() reads, as paths of keys from the top object; nothing
// it reads lies deeper than three keys or inside an array.
bool isReadMember(const std::vector<std::string>& path) {
    const auto& top = path[0];
    switch (path.size()) {
    case 1: return top == "rate_limits" || top == "model" || top == "cost" || top == "session_id";
    case 2:
        if (top == "rate_limits")
            return path[1] == "five_hour" || path[1] == "seven_day";
        if (top == "model")
            return path[1] == "id" || path[1] == "display_name";
        return top == "cost" && path[1] == "total_cost_usd";
    case 3:
        return top == "rate_limits" && (path[1] == "five_hour" || path[1] == "seven_day") &&
               (path[2] == "used_percentage" || path[2] == "resets_at");
    default: return false;
    }
}

} // namespace

std::optional<double> ClaudeStatusPayload::number(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    // The whole text must spell the number: no surrounding spaces, nothing after it.
    if (const auto* text = stringValue(value))
        return LenientNumber::real(*text, {.nonFinite = true});
    return std::nullopt;
}

std::optional<Date> ClaudeStatusPayload::resetDate(const nlohmann::json* value) {
    constexpr double millisecondsAbove = 1e11; // larger values can only be milliseconds
    // A time that isn't finite would be stored as null and spoil the snapshot file.
    if (const auto seconds = number(value); seconds && std::isfinite(*seconds) && *seconds > 0)
        return Date(*seconds > millisecondsAbove ? *seconds / 1000 : *seconds);
    if (const auto* text = stringValue(value))
        return parseISO8601(*text);
    return std::nullopt;
}

std::optional<ClaudeStatusPayload::Window> ClaudeStatusPayload::window(const nlohmann::json* value) {
    if (!value || !value->is_object())
        return std::nullopt;
    const auto percentage = number(member(*value, "used_percentage"));
    if (!percentage)
        return std::nullopt;
    const auto resetsAt = resetDate(member(*value, "resets_at"));
    if (!resetsAt)
        return std::nullopt;
    if (!std::isfinite(*percentage) || *percentage < 0)
        return std::nullopt;
    return Window{std::min(*percentage, 100.0), *resetsAt};
}

std::optional<ClaudeStatusPayload> ClaudeStatusPayload::parse(std::string_view bytes) {
    // Only the members read below are kept while parsing: a document of many
    // other members costs no more memory than its bytes (the whole text is
    // still checked, so invalid JSON anywhere is no payload).
    using Event = nlohmann::json::parse_event_t;
    std::vector<std::string> path; // keys from the top object down to the current member
    const auto keep = [&path](int depth, Event event, nlohmann::json& parsed) {
        if (event == Event::array_start)
            return false;
        if (event != Event::key)
            return true;
        if (depth < 1 || depth > 3)
            return false;
        path.resize(std::size_t(depth - 1));
        path.push_back(parsed.get<std::string>());
        return isReadMember(path);
    };
    const auto json = nlohmann::json::parse(bytes, keep, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;

    ClaudeStatusPayload payload;
    if (const auto* limits = member(json, "rate_limits"); limits && limits->is_object()) {
        payload.fiveHour = window(member(*limits, "five_hour"));
        payload.weekly = window(member(*limits, "seven_day"));
    }
    if (const auto* model = member(json, "model")) {
        if (const auto* text = stringValue(model))
            payload.model = *text;
        else if (const auto* id = stringValue(member(*model, "id")))
            payload.model = *id;
        else if (const auto* name = stringValue(member(*model, "display_name")))
            payload.model = *name;
    }
    if (const auto* cost = member(json, "cost"); cost && cost->is_object())
        payload.sessionCost = number(member(*cost, "total_cost_usd"));
    if (const auto* session = stringValue(member(json, "session_id")))
        payload.sessionID = *session;
    return payload;
}

} // namespace harbex
