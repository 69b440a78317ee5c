#include "Usage/Engine/AIUsageHelperSupervisor.h"

#include "Foundation/FileSystem.h"

#include <chrono>
#include <thread>

namespace harbex {

AIUsageHelperSupervisor::AIUsageHelperSupervisor(AIUsageHelperControl control)
    : control(std::move(control)),
      wait([](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }) {}

AIUsageHelperControl::Health AIUsageHelperSupervisor::check(Date now) {
    using Kind = AIUsageHelperControl::Health::Kind;
    const auto health = control.health(now);
    // The user's "off" in Login Items is final for us.
    if (health.kind() == Kind::running || health.kind() == Kind::disabled)
        return health;
    if (lastRestart_ && now - *lastRestart_ < restartInterval)
        return health;
    // A helper that was never installed (or was removed) is not ours to start:
    // only one whose launch agent is still there.
    if (!FileSystem::exists(control.plistURL()))
        return health;
    lastRestart_ = now;
    if (willRestart)
        willRestart(health);
    (void)control.restart();
    wait(settleTime);
    return control.health(now + settleTime);
}

} // namespace harbex
