#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace harbex {

// One model request found in a Claude Code transcript. (messageID, requestID)
// identifies it in the usage database; Claude Code may write the same message
// several times while it streams, with growing counts.
struct ClaudeRequest {
    std::string messageID; // never empty
    std::string requestID; // empty when the record has none
    Date timestamp;
    std::string model = "unknown";
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheWriteTokens = 0;   // all cache writes, the one-hour part included
    std::int64_t cacheWrite1hTokens = 0; // the one-hour part of cacheWriteTokens
    std::int64_t cacheReadTokens = 0;
    std::optional<std::string> session;
    std::optional<std::string> project; // name of the folder holding the transcript

    // The cache writes charged at the five-minute rate.
    std::int64_t cacheWrite5mTokens() const {
        return cacheWriteTokens > cacheWrite1hTokens ? cacheWriteTokens - cacheWrite1hTokens : 0;
    }

    bool operator==(const ClaudeRequest&) const = default;
};

} // namespace harbex
