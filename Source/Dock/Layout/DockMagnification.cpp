/*
 * Runs a clock-driven ease for one amount: setTarget stores where it starts and when, and step
 * works out the amount for a given time until it equals the target.
 */
#include "Dock/Layout/DockMagnification.h"

#include <algorithm>
#include <cmath>

namespace harbex {

bool DockMagnification::setTarget(double target, double amount, Date now) {
    if (target != aim) {
        aim = target;
        ease = Ease{amount, target, now};
    }
    if (!easing && amount != aim)
        easing = true;
    return easing;
}

double DockMagnification::step(Date now) {
    double amount = aim;
    if (ease) {
        const double duration = std::abs(ease->to - ease->from) * fullDuration;
        // Guards the division below: an ease from 0.5 to 0.5 has duration 0 and takes its end
        // value at once.
        if (duration > 0.001) {
            const double t = std::clamp(now.secondsSince(ease->start) / duration, 0.0, 1.0);
            amount = ease->from + (ease->to - ease->from) * t * t * (3 - 2 * t);
        } else {
            amount = ease->to;
        }
    }
    if (amount == aim)
        easing = false;
    return amount;
}

} // namespace harbex
