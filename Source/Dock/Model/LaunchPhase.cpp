/*
 * Works out where a launch animation stands from its start, end and cycle length, and reads which
 * animation and dimming default apply. Stored settings win over older or system ones, and a fixed
 * default closes each chain.
 */
#include "Dock/Model/LaunchPhase.h"

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"

#include <algorithm>
#include <cmath>

namespace harbex {

// Rounds the launch up to whole cycles: with a period of 0.7, one that lasted 1.0 s gives
// ceil(1.43) = 2 cycles and ends 1.4 s after `start`. A length of 0, or an end before the start,
// still gives one cycle. `period` must be above 0.
Date LaunchPhase::animationEnd(double period) const {
    const double length = std::max(0.0, (end ? *end : start) - start);
    const double cycles = std::max(1.0, std::ceil(length / period));
    return start + period * cycles;
}

std::optional<double> LaunchPhase::cyclePosition(Date moment, double period) const {
    // Without an `end` the animation keeps cycling and never returns none.
    if (end && moment >= animationEnd(period))
        return std::nullopt;
    const double elapsed = moment - start;
    // A moment before the start holds the first frame, since fmod would give a negative fraction.
    if (elapsed <= 0)
        return 0.0;
    return std::fmod(elapsed, period) / period;
}

namespace LaunchAnimations {

std::string_view rawValue(LaunchAnimation animation) {
    switch (animation) {
    case LaunchAnimation::pulse: return "pulse";
    case LaunchAnimation::bounce: return "bounce";
    case LaunchAnimation::off: return "off";
    }
    return "pulse";
}

LaunchAnimation current() {
    auto defaults = UserDefaults::standard();
    if (auto stored = DockSettings::launchAnimation.object(*defaults); stored && stored->isString()) {
        for (auto animation : {LaunchAnimation::pulse, LaunchAnimation::bounce, LaunchAnimation::off}) {
            if (*stored->asString() == rawValue(animation))
                return animation;
        }
    }
    // Reached also when the newer key holds a string that names no animation.
    if (auto older = DockSettings::animateLaunch.object(*defaults); older && older->asBool() == false)
        return LaunchAnimation::off;
    return LaunchAnimation::pulse;
}

double period(LaunchAnimation animation) { return animation == LaunchAnimation::bounce ? bounceCycle : pulseCycle; }

} // namespace LaunchAnimations

namespace DimHiddenApps {
bool initial() {
    if (auto stored = DockSettings::dimHiddenApps.object(*UserDefaults::standard()); stored && stored->isBool())
        return *stored->asBool();
    if (auto dock = PreferencesDomains::shared().copyValue("com.apple.dock", "showhidden"); dock && dock->isBool())
        return *dock->asBool();
    return false;
}
} // namespace DimHiddenApps

} // namespace harbex
