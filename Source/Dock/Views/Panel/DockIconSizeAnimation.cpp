/*
 * Eases the drawn icon size: shownFor sets the target and starts the clock, then step closes the
 * gap until it returns false.
 */
#include "Dock/Views/Panel/DockIconSizeAnimation.h"

#include <algorithm>
#include <cmath>

namespace harbex {

double DockIconSizeAnimation::shownFor(double chosen, bool mayAnimate, Date now) {
    target = chosen;
    if (shown_ && std::abs(*shown_ - chosen) > snapDistance && mayAnimate) {
        if (!running) {
            running = true;
            // A new target mid-run keeps the clock, so no elapsed time is lost.
            lastTick = now;
        }
        return *shown_;
    }
    running = false;
    shown_ = chosen;
    return chosen;
}

bool DockIconSizeAnimation::step(Date now) {
    if (!target || !shown_) {
        running = false;
        return false;
    }
    const double dt = std::clamp(now.secondsSince(lastTick), shortestStep, longestStep);
    lastTick = now;
    // At 1/60 s the share is about 0.21: 48 towards 64 gives about 51.4.
    double size = *shown_ + (*target - *shown_) * (1 - std::exp(-dt / timeConstant));
    if (std::abs(size - *target) <= snapDistance)
        size = *target;
    shown_ = size;
    running = size != *target;
    return running;
}

} // namespace harbex
