#pragma once

#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudeStatusPayload.h"

#include <optional>
#include <string>

namespace harbex {

// One run of harbex-statusline: record the plan limits of this refresh in the
// bridge folder, then print the user's previous status line (the chained
// command) or a short limits text. Every path ends with exit status 0.
class StatusLineBridge {
public:
    // `home` holds the ".claude" folder to use.
    StatusLineBridge(const std::string& home, std::string input);

    // Records, and returns what to print on standard output.
    std::string run();

    // Runs the chained command with the saved input; its output, byte for byte,
    // or nothing when there is no usable chained command or it cannot start.
    std::optional<std::string> runChained();

    // HARBEX_CLAUDE_HOME when it is set (relative to the working folder), else the user's home.
    static std::string homeFromEnvironment();

private:
    ClaudePaths paths;
    std::string input;
    std::optional<ClaudeStatusPayload> payload;
    std::optional<ClaudeLimitSnapshot> snapshot;
};

} // namespace harbex
