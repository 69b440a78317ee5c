#pragma once

#include "Foundation/Date.h"
#include "Usage/Engine/AIUsageHelperControl.h"

#include <functional>
#include <optional>

namespace harbex {

// The application's watch over the helper: reads its health on the store's
// schedule and restarts a helper that is neither running nor turned off by the
// user, at most once per `restartInterval`, so a helper that dies at once is
// not restarted on every read. Blocks while launchctl runs: off the main thread.
class AIUsageHelperSupervisor {
public:
    static constexpr double restartInterval = 600; // seconds between restarts we try
    static constexpr double settleTime = 2;        // seconds a restarted helper gets before it is judged

    explicit AIUsageHelperSupervisor(AIUsageHelperControl control);

    AIUsageHelperControl control;
    // How it waits for a restarted helper; real time unless a test records it.
    std::function<void(double seconds)> wait;
    // Told the health that made it restart the helper, just before the restart
    // (the store writes it to the AI-usage log).
    std::function<void(const AIUsageHelperControl::Health&)> willRestart;

    // The health, after a restart when one was due.
    AIUsageHelperControl::Health check(Date now);

    std::optional<Date> lastRestart() const { return lastRestart_; }
    // After the user's own set-up or repair the next check may restart at once.
    void forgetRestart() { lastRestart_.reset(); }

private:
    std::optional<Date> lastRestart_;
};

} // namespace harbex
