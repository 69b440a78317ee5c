#pragma once

#include "Foundation/Date.h"

#include <optional>

namespace harbex {

// Eases the bar's magnification amount (0…1) towards a target. The amount is
// computed from the clock on each frame, not accumulated, so dropped frames do
// not slow it. A change of target mid-way starts a new ease from the amount
// reached, so reversals are continuous.
class DockMagnification {
public:
    // The whole way from 0 to 1; shorter ways take proportionally less.
    static constexpr double fullDuration = 0.15;

    // Aims at `target`; `amount` is the published amount now. Setting the
    // current target again changes nothing. True when the amount must be
    // stepped (the frame driver should run).
    bool setTarget(double target, double amount, Date now);
    // The amount at `now`; once it reaches the target, stepping stops.
    double step(Date now);

    double target() const { return aim; }
    bool isEasing() const { return easing; }

private:
    struct Ease {
        double from = 0;
        double to = 0;
        Date start;
    };

    double aim = 0;
    std::optional<Ease> ease;
    bool easing = false;
};

} // namespace harbex
