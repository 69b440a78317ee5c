#pragma once

#include "Foundation/Expected.h"
#include "Usage/History/ClaudePlanSample.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// Reads Claude Desktop's own history of plan usage ("plan-usage-history.json"
// in its data folder). The file belongs to Claude Desktop: only ever read, and
// read leniently, since its form is not ours to fix.
struct ClaudeDesktopUsage {
    struct Failure {
        enum class Kind { notFound, unreadable, unrecognized };
        Kind kind = Kind::notFound;
        std::string message; // unreadable: the system's description of the read error

        static Failure notFound() { return {Kind::notFound, {}}; }
        static Failure unreadable(std::string message) { return {Kind::unreadable, std::move(message)}; }
        static Failure unrecognized() { return {Kind::unrecognized, {}}; }

        bool operator==(const Failure&) const = default;
    };

    // The samples of the file at `path`, oldest first; possibly none.
    static Expected<std::vector<ClaudePlanSample>, Failure> read(const std::string& path);
    // Nullopt when the bytes are not a history of the accepted form.
    static std::optional<std::vector<ClaudePlanSample>> parse(std::string_view bytes);
};

} // namespace harbex
