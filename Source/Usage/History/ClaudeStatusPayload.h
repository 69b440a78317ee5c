#pragma once

#include "Foundation/Date.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// What Claude Code hands its status-line command on every refresh, read
// leniently: a member of the wrong type counts as absent, and a window without
// a usable percentage or reset time is dropped on its own.
struct ClaudeStatusPayload {
    struct Window {
        double usedPercentage = 0; // always within 0 to 100
        Date resetsAt;

        bool operator==(const Window&) const = default;
    };

    std::optional<Window> fiveHour;
    std::optional<Window> weekly;
    std::optional<std::string> model;
    std::optional<double> sessionCost; // US dollars
    std::optional<std::string> sessionID;

    // Nothing when the bytes are not a JSON object.
    static std::optional<ClaudeStatusPayload> parse(std::string_view bytes);

    bool hasLimits() const { return fiveHour || weekly; }

    // The lenient readers; a null pointer is a missing value.
    static std::optional<double> number(const nlohmann::json* value);
    static std::optional<Window> window(const nlohmann::json* value);
    static std::optional<Date> resetDate(const nlohmann::json* value);

    bool operator==(const ClaudeStatusPayload&) const = default;
};

} // namespace harbex
