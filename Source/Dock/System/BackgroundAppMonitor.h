#pragma once

#include "Foundation/Published.h"
#include "Platform/RunningApplication.h"

#include <optional>
#include <set>
#include <sys/types.h>

namespace harbex {

// Which running apps count as regular and which of them run without a user
// window. The window watcher that fills these sets comes with the window
// features; until then they stay as set (tests and the world set them).
class BackgroundAppMonitor {
public:
    static BackgroundAppMonitor& shared();
    static void resetShared();

    // Regular apps that run without any user window.
    Published<std::set<pid_t>> backgroundOnly;
    // The apps that count as regular; absent until the monitor has read them.
    Published<std::optional<std::set<pid_t>>> regular;

    // Member of `regular` when it is known, else by activation policy.
    bool isRegular(const RunningApplication& app) const;
};

} // namespace harbex
