#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace harbex {

// What is known of Codex on this Mac: its plan (from the live answer) and when
// it was last seen in use.
struct CodexUsage {
    std::optional<std::string> plan;
    Date recordedAt;
    std::int64_t storedRequests = 0;

    bool operator==(const CodexUsage&) const = default;
};

} // namespace harbex
