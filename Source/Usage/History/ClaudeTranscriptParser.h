#pragma once

#include "Usage/History/ClaudeRequest.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// True when the bytes of `needle` occur contiguously in `bytes`. An empty
// needle is never found.
bool containsSubsequence(std::string_view bytes, std::string_view needle);

// Turns the raw bytes of a Claude Code transcript (JSON Lines) into requests.
// Stateless; safe to call from any thread.
struct ClaudeTranscriptParser {
    struct Chunk {
        std::vector<ClaudeRequest> requests; // in line order
        std::size_t consumed = 0;            // bytes through the last line feed, 0 without one
        std::int64_t malformedLines = 0;

        bool operator==(const Chunk&) const = default;
    };

    // Uses only the complete lines of `bytes`; the tail after the last line
    // feed is left for a later read. Lines without the "usage" marker are never
    // decoded. `readablePadding` says how many bytes past the end of `bytes`
    // the caller's buffer still holds: with at least 64 the lines are decoded
    // in place, otherwise the last lines are copied to a padded scratch buffer.
    static Chunk parse(std::string_view bytes, const std::optional<std::string>& project = std::nullopt,
                       std::size_t readablePadding = 0);

    // The request of one decoded record, or nullopt when it is not a usable
    // assistant record.
    static std::optional<ClaudeRequest> request(const nlohmann::json& object,
                                                const std::optional<std::string>& project);
};

} // namespace harbex
