#pragma once

#include "Foundation/Date.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace harbex {

// What one family of Claude models costs from `effectiveFrom` on.
// Rates are US dollars per million tokens.
struct ClaudePrice {
    std::string model; // model-name prefix the row applies to
    Date effectiveFrom;
    double input = 0;
    double output = 0;
    double cacheWrite = 0;   // five-minute cache
    double cacheWrite1h = 0; // one-hour cache
    double cacheRead = 0;

    // "claude-opus-4@1704067200": the prefix and the whole seconds since 1970.
    std::string id() const;

    // The export form: seven required keys, effectiveFrom in seconds since 2001.
    nlohmann::json json() const;
    static std::optional<ClaudePrice> decode(const nlohmann::json& json);

    bool operator==(const ClaudePrice&) const = default;
};

struct ClaudePriceHash {
    std::size_t operator()(const ClaudePrice& price) const;
};

} // namespace harbex
