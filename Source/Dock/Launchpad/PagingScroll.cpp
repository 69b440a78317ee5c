/*
 * Turns scroll events into page steps: one part reduces an event to a signed delta, the other adds
 * deltas up until a threshold yields a single step and locks. The sum, the lock and the last time
 * stamp carry over between calls.
 */
#include "Dock/Launchpad/PagingScroll.h"

#include <cmath>

namespace harbex {

std::optional<int> PagingScroll::feed(double delta, Phase phase, bool momentum, bool precise, double at) {
    if (lastEvent && at - *lastEvent > (precise ? quietGap : wheelQuietGap)) {
        accumulated = 0;
        locked = false;
    }
    lastEvent = at; // also while locked, so an unbroken stream keeps the lock
    if (phase == Phase::began) {
        accumulated = 0;
        locked = false;
    }
    // Momentum is dropped only after its time stamp is kept, so a glide without pauses also holds
    // the lock.
    if ((phase != Phase::began && locked) || momentum)
        return std::nullopt;
    // One wheel line becomes 10 and steps at once; gesture deltas of 40 step on the third, at 120.
    const double v = precise ? delta : delta * 10;
    if (!std::isfinite(v) || std::fabs(v) < 0.5)
        return std::nullopt;
    double total = 0;
    if (accumulated == 0 || (accumulated > 0) == (v > 0)) {
        accumulated += v;
        total = accumulated;
    } else {
        // The direction turned: the other way starts afresh from this event.
        accumulated = v;
        total = v;
    }
    if (std::fabs(total) < (precise ? preciseThreshold : wheelThreshold))
        return std::nullopt;
    accumulated = 0;
    locked = true;
    return total > 0 ? 1 : -1;
}

std::optional<ScrollInterpretation::Result> ScrollInterpretation::interpret(double deltaX, double deltaY,
                                                                            double scrollingDeltaX,
                                                                            double scrollingDeltaY, bool hasPhase) {
    double x = 0, y = 0;
    if (hasPhase) {
        x = scrollingDeltaX;
        y = scrollingDeltaY;
    } else {
        x = deltaX != 0 ? deltaX : scrollingDeltaX / 10;
        y = deltaY != 0 ? deltaY : scrollingDeltaY / 10;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0 && y == 0))
        return std::nullopt;
    // With x = 3 and y = 2 the vertical wins, since 3 is not above 1.5 × 2, and the result is −2.
    const double dominant = std::fabs(x) > 1.5 * std::fabs(y) ? x : y;
    return Result{-dominant, hasPhase};
}

} // namespace harbex
