#include "Usage/History/ClaudeLimitSnapshot.h"

#include "Usage/History/ClaudeJsonFields.h"

#include <cmath>
#include <cstdio>

namespace harbex {

namespace {

// A reading whose reset lies more than this before the stored one belongs to a
// window that has since been replaced (a late refresh from an older session).
constexpr double staleResetSlack = 60; // seconds

std::optional<ClaudeLimitWindow> merged(const std::optional<ClaudeLimitWindow>& existing,
                                        const std::optional<ClaudeStatusPayload::Window>& incoming, Date at) {
    if (!incoming)
        return existing;
    if (existing && incoming->resetsAt < existing->resetsAt - staleResetSlack)
        return existing;
    return ClaudeLimitWindow{incoming->usedPercentage, incoming->resetsAt, at};
}

std::string percentText(double percentage) {
    // Halves round away from zero; adding 0.0 turns a negative zero into "0".
    const double rounded = std::round(percentage) + 0.0;
    // A whole number that a 64-bit integer holds exactly is written as one, as
    // "%.0f" would, without printf: the status-line tool prints this on every
    // refresh and would page in all of printf's code for it.
    if (std::abs(rounded) < 0x1p53)
        return std::to_string(static_cast<long long>(rounded)) + '%';
    char text[400]; // "%.0f" of the largest double has 309 digits
    std::snprintf(text, sizeof text, "%.0f%%", rounded);
    return text;
}

bool decodeWindow(const nlohmann::json& object, const char* key, std::optional<ClaudeLimitWindow>& out) {
    const auto* value = claudejson::find(object, key);
    if (!value)
        return true;
    out = ClaudeLimitWindow::decode(*value);
    return out.has_value();
}

} // namespace

nlohmann::json ClaudeLimitWindow::json() const {
    return nlohmann::json{{"usedPercentage", usedPercentage},
                          {"resetsAt", resetsAt.secondsSince1970},
                          {"observedAt", observedAt.secondsSince1970}};
}

std::optional<ClaudeLimitWindow> ClaudeLimitWindow::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    ClaudeLimitWindow window;
    if (!claudejson::required(json, "usedPercentage", window.usedPercentage) ||
        !claudejson::required(json, "resetsAt", window.resetsAt) ||
        !claudejson::required(json, "observedAt", window.observedAt))
        return std::nullopt;
    return window;
}

ClaudeLimitSnapshot ClaudeLimitSnapshot::merging(const ClaudeStatusPayload& payload, Date at) const {
    if (!payload.hasLimits())
        return *this;
    ClaudeLimitSnapshot result = *this;
    result.fiveHour = merged(fiveHour, payload.fiveHour, at);
    result.weekly = merged(weekly, payload.weekly, at);
    // Set even when the 60-second rule kept both windows: a reading did arrive.
    result.updatedAt = at;
    if (payload.model)
        result.model = payload.model;
    return result;
}

std::string ClaudeLimitSnapshot::statusText(Date at) const {
    if (isEmpty())
        return "Claude";
    std::string text;
    if (fiveHour)
        text = "5h " + percentText(fiveHour->percentage(at));
    if (weekly) {
        if (!text.empty())
            text += " \u00B7 ";
        text += "wk " + percentText(weekly->percentage(at));
    }
    return text;
}

nlohmann::json ClaudeLimitSnapshot::json() const {
    auto json = nlohmann::json::object();
    if (fiveHour)
        json["fiveHour"] = fiveHour->json();
    if (weekly)
        json["weekly"] = weekly->json();
    claudejson::put(json, "updatedAt", updatedAt);
    claudejson::put(json, "model", model);
    return json;
}

std::optional<ClaudeLimitSnapshot> ClaudeLimitSnapshot::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    ClaudeLimitSnapshot snapshot;
    if (!decodeWindow(json, "fiveHour", snapshot.fiveHour) || !decodeWindow(json, "weekly", snapshot.weekly) ||
        !claudejson::optional(json, "updatedAt", snapshot.updatedAt) ||
        !claudejson::optional(json, "model", snapshot.model))
        return std::nullopt;
    return snapshot;
}

} // namespace harbex
