#pragma once

#include "Foundation/Date.h"

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace harbex {

// One launch the dock follows: it began at `start`, was declared finished at
// `end` (absent while it lasts), by process `pid` once anyone knows it.
struct LaunchPhase {
    Date start;
    std::optional<Date> end;
    std::optional<pid_t> pid;

    bool operator==(const LaunchPhase&) const = default;

    // Where the animation stands at `moment` as a fraction of one cycle
    // (0 ≤ f < 1), or none once it is over. A launch that ended plays to the end
    // of its cycle, and always at least one whole cycle.
    std::optional<double> cyclePosition(Date moment, double period) const;
    // When the animation of an ended launch is over (`end` must be set).
    Date animationEnd(double period) const;
};

// The animation a launching tile plays; stored under "launchAnimation".
enum class LaunchAnimation { pulse, bounce, off };

namespace LaunchAnimations {
inline constexpr double bounceCycle = 0.7; // seconds
inline constexpr double pulseCycle = 1.1;  // seconds

std::string_view rawValue(LaunchAnimation animation);
// "launchAnimation" when it names one, else `off` when the older Bool
// "animateLaunch" is a stored false, else `pulse`. Read on every call.
LaunchAnimation current();
// The cycle the model waits for when a launch ends (pulse's also for off).
double period(LaunchAnimation animation);
} // namespace LaunchAnimations

// The default of "dimHiddenApps" where a view binds it.
namespace DimHiddenApps {
bool initial();
}

} // namespace harbex
