#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>

namespace harbex {

// Antigravity's conversations counted from its local history.
struct AgentActivity {
    std::int64_t conversationsToday = 0;    // last modified since the start of today
    std::int64_t conversationsThisWeek = 0; // last modified within the last 604800 s
    std::int64_t stepsThisWeek = 0;
    std::int64_t totalConversations = 0;
    std::optional<Date> lastActive;

    bool operator==(const AgentActivity&) const = default;
};

} // namespace harbex
