#pragma once

#include "Foundation/Date.h"
#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudePlanSample.h"
#include "Usage/Providers/UsageResetState.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// Claude's current plan limits, from whichever of the status line and Claude
// Desktop saw them last.
struct ClaudeAccountLimits {
    struct Reading {
        double percentage = 0; // 0 to 100, or more when the plan is over its limit
        Date observedAt;
        double length = 0;  // seconds
        std::string source; // an AIUsageSource name
        UsageResetState resetState;
        bool windowEnded = false; // as of the `now` the reading was made for

        // The reset (exact or estimated) is at or before `at`; a window that has
        // not started counts as reset; with the reset unknown, a whole window
        // length after the observation.
        bool hasReset(Date at) const;

        bool operator==(const Reading&) const = default;
    };

    static constexpr double fiveHourLength = 18000; // seconds
    static constexpr double weeklyLength = 604800;  // seconds

    std::optional<Reading> fiveHour;
    std::optional<Reading> weekly;

    bool isEmpty() const { return !fiveHour && !weekly; }
    // The later observation of the readings present.
    std::optional<Date> updatedAt() const;

    // The latest moments at which Claude Desktop's percentages were seen to
    // drop back (the database's reset checkpoints of its plan samples).
    struct ObservedResets {
        std::optional<Date> fiveHour;
        std::optional<Date> weekly;
    };
    // The first Claude activity strictly after an instant.
    using FirstActivity = std::function<std::optional<Date>(Date after)>;

    // Per window, the newer of the status line's reading (exact reset) and
    // Claude Desktop's (reset estimated from the first activity after the
    // window's earliest possible start); the status line wins a tie.
    static ClaudeAccountLimits current(const std::optional<ClaudeLimitSnapshot>& statusLine,
                                       const std::optional<ClaudePlanSample>& desktop, const ObservedResets& observed,
                                       Date now, const FirstActivity& firstActivity);

    bool operator==(const ClaudeAccountLimits&) const = default;
};

} // namespace harbex
