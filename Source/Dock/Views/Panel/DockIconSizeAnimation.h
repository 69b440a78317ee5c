#pragma once

#include "Foundation/Date.h"

#include <optional>

namespace harbex {

// The icon size the dock is drawn at while it moves to a newly chosen size:
// an exponential approach with a time constant of 0.07 s, one step per frame,
// taking the target once within 0.05 point of it. Main thread only.
class DockIconSizeAnimation {
public:
    static constexpr double timeConstant = 0.07;      // seconds
    static constexpr double snapDistance = 0.05;      // points
    static constexpr double shortestStep = 1.0 / 240; // seconds
    static constexpr double longestStep = 0.05;       // seconds

    // The size to draw for a newly chosen size. It stays at the shown size
    // and the animation starts when the dock shows a different size and may
    // animate (visible, not suppressed, no bar drag); otherwise the new size
    // shows at once.
    double shownFor(double chosen, bool mayAnimate, Date now);
    // One frame: the shown size moves towards the target. True while it has not arrived.
    bool step(Date now);
    bool isRunning() const { return running; }
    std::optional<double> shown() const { return shown_; }

private:
    std::optional<double> shown_;
    std::optional<double> target;
    Date lastTick;
    bool running = false;
};

} // namespace harbex
