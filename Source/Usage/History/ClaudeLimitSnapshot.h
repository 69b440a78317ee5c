#pragma once

#include "Foundation/Date.h"
#include "Usage/History/ClaudeStatusPayload.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace harbex {

// One plan-limit window as the snapshot knows it.
struct ClaudeLimitWindow {
    double usedPercentage = 0; // 0 to 100
    Date resetsAt;
    Date observedAt; // when this reading arrived

    bool hasReset(Date at) const { return at >= resetsAt; }
    double percentage(Date at) const { return hasReset(at) ? 0 : usedPercentage; }

    nlohmann::json json() const;
    static std::optional<ClaudeLimitWindow> decode(const nlohmann::json& json);

    bool operator==(const ClaudeLimitWindow&) const = default;
};

// The merged view of the latest known windows, kept in "usage-snapshot.json".
struct ClaudeLimitSnapshot {
    std::optional<ClaudeLimitWindow> fiveHour;
    std::optional<ClaudeLimitWindow> weekly;
    std::optional<Date> updatedAt; // when a reading with a window was last merged
    std::optional<std::string> model;

    bool isEmpty() const { return !fiveHour && !weekly; }

    ClaudeLimitSnapshot merging(const ClaudeStatusPayload& payload, Date at) const;

    // "5h 42% · wk 88%", one part alone, or "Claude" when no window is known.
    std::string statusText(Date at) const;

    nlohmann::json json() const;
    static std::optional<ClaudeLimitSnapshot> decode(const nlohmann::json& json);

    bool operator==(const ClaudeLimitSnapshot&) const = default;
};

} // namespace harbex
