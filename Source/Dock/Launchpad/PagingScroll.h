#pragma once

#include <optional>

namespace harbex {

// One step per swipe or per burst of wheel notches: deltas add up until a
// threshold, then the gesture is locked until it ends or the wheel pauses.
// Momentum never steps.
struct PagingScroll {
    enum class Phase { none, began, changed, ended };

    static constexpr double preciseThreshold = 110; // points of a gesture
    static constexpr double wheelThreshold = 10;    // one line counts 10
    static constexpr double quietGap = 0.35;        // seconds that re-arm a gesture
    static constexpr double wheelQuietGap = 0.2;    // seconds that re-arm a wheel

    double accumulated = 0;
    bool locked = false;
    std::optional<double> lastEvent; // the event's time stamp, seconds

    // +1, −1 or none.
    std::optional<int> feed(double delta, Phase phase, bool momentum, bool precise, double at);
};

// One scroll event reduced to a signed delta on its dominant axis.
namespace ScrollInterpretation {

struct Result {
    double delta = 0;
    bool isGesture = false;
    bool operator==(const Result&) const = default;
};

// Vertical wins ties and near-diagonals (horizontal must beat 1.5 × vertical).
std::optional<Result> interpret(double deltaX, double deltaY, double scrollingDeltaX, double scrollingDeltaY,
                                bool hasPhase);

} // namespace ScrollInterpretation

} // namespace harbex
