#pragma once

#include "Foundation/Date.h"
#include "Usage/History/ClaudePaths.h"

#include <optional>

namespace harbex {

// "bridge-status.json": when the tool last ran, and last ran with limits.
// Written without the lock; two runs at once may overwrite each other.
struct ClaudeBridgeStatus {
    Date lastRun;
    std::optional<Date> lastLimits;

    static std::optional<ClaudeBridgeStatus> read(const ClaudePaths& paths);
    // Never fails and never creates the bridge folder.
    static void recordRun(const ClaudePaths& paths, bool hadLimits, Date at);

    bool operator==(const ClaudeBridgeStatus&) const = default;
};

} // namespace harbex
