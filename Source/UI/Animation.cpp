/*
 * Computes how far an animation has come after a given time, and keeps the per-thread state that
 * views are built in. Progress maps elapsed seconds to a fraction through a Bezier curve or a
 * damped spring, which may pass 1 before settling; keyframe tracks chain such curves.
 * withAnimation and BuildingFrame each fill a thread-local slot and put the outer value back at
 * scope end, so they nest.
 */
#include "UI/View.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui {

namespace {

thread_local std::optional<Animation> transaction;
thread_local BuildingFrame* buildingFrame = nullptr;
const FrameContext noFrame;

double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    // Solves the curve's x(t) = x by Newton steps, then returns y(t).
    auto coordinate = [](double a, double b, double t) {
        return 3 * a * (1 - t) * (1 - t) * t + 3 * b * (1 - t) * t * t + t * t * t;
    };
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double current = coordinate(x1, x2, t) - x;
        const double slope = 3 * x1 * (1 - t) * (1 - t) + 6 * (x2 - x1) * (1 - t) * t + 3 * (1 - x2) * t * t;
        // Dividing by a nearly flat slope would throw t far off, so the current estimate is kept.
        if (std::abs(slope) < 1e-6)
            break;
        t = std::clamp(t - current / slope, 0.0, 1.0);
    }
    return coordinate(y1, y2, t);
}

} // namespace

double Animation::progress(double elapsed) const {
    const double t = elapsed - delay;
    if (t <= 0)
        return 0;
    if (curve == Curve::spring) {
        // A unit step response of a damped spring whose undamped period is the response.
        const double omega = 2 * M_PI / std::max(duration, 0.01);
        const double zeta = std::max(dampingFraction, 0.0);
        // The exponential only approaches 1, so the value snaps to it once the spring counts as
        // settled.
        if (t >= settleTime() - delay)
            return 1;
        if (zeta < 1) {
            const double damped = omega * std::sqrt(1 - zeta * zeta);
            return 1 -
                   std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
        }
        // Damping of 1 or more takes the critically damped form, as the one above would divide by
        // zero at exactly 1.
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    }
    if (duration <= 0 || t >= duration)
        return 1;
    const double x = t / duration;
    switch (curve) {
    case Curve::linear: return x;
    case Curve::easeIn: return cubicBezier(0.42, 0, 1, 1, x);
    case Curve::easeOut: return cubicBezier(0, 0, 0.58, 1, x);
    case Curve::easeInOut: return cubicBezier(0.42, 0, 0.58, 1, x);
    case Curve::spring: break;
    }
    return x;
}

double Animation::settleTime() const {
    if (curve != Curve::spring)
        return delay + std::max(duration, 0.0);
    const double omega = 2 * M_PI / std::max(duration, 0.01);
    // Damping above 1 counts as 1, as in progress(). With duration 0.5 and damping 1, omega is
    // about 12.57 and the spring settles ln(8000) / 12.57, about 0.72 seconds, after its delay.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The envelope falls below 0.1 % of the travel after ln(1000) / (ζω) seconds.
    return delay + std::log(1000.0 * (zeta < 1 ? 1 / std::sqrt(1 - zeta * zeta) : 1 + 7.0)) / (zeta * omega);
}

void withAnimation(const Animation& animation, const std::function<void()>& changes) {
    // The outer animation comes back however `changes` ends, a throw included.
    struct Restore {
        std::optional<Animation> outer;
        ~Restore() { transaction = outer; }
    } restore{transaction};
    transaction = animation;
    changes();
}

std::optional<Animation> currentTransactionAnimation() { return transaction; }

double KeyframeTrack::duration() const {
    double total = 0;
    for (const Keyframe& keyframe : keyframes)
        total += std::max(keyframe.duration, 0.0);
    return total;
}

// Walks the keyframes, using up their lengths from t. From 0, with linear undelayed steps to 10
// over 1 second and to 20 over 2, an elapsed time of 2 leaves t = 1 in the second step: 10 + 10 *
// 0.5 = 15.
double KeyframeTrack::valueAt(double elapsed) const {
    double from = initial;
    double t = std::max(elapsed, 0.0);
    for (const Keyframe& keyframe : keyframes) {
        const double length = std::max(keyframe.duration, 0.0);
        Animation curve = keyframe.curve;
        // Eased curves stretch to the keyframe's length; a spring keeps its duration, which sets
        // its period.
        if (curve.curve != Curve::spring)
            curve.duration = length;
        if (t < length)
            return from + (keyframe.value - from) * curve.progress(t);
        // A spring that has not settled hands on where it stands, so the next step starts without a jump.
        from = curve.curve == Curve::spring ? from + (keyframe.value - from) * curve.progress(length) : keyframe.value;
        t -= length;
    }
    return keyframes.empty() ? initial : keyframes.back().value;
}

double KeyframeAnimation::duration() const {
    double longest = 0;
    for (const PropertyTrack& track : tracks)
        longest = std::max(longest, track.track.duration());
    return longest;
}

const FrameContext& currentFrame() { return buildingFrame ? buildingFrame->frame() : noFrame; }

// The outer frame is saved before this one takes the slot, so frames must end in reverse order on
// the thread that made them.
BuildingFrame::BuildingFrame(FrameContext context) : context(context), previous(buildingFrame) { buildingFrame = this; }

BuildingFrame::~BuildingFrame() { buildingFrame = previous; }

void BuildingFrame::timelineRuns() {
    if (buildingFrame)
        ++buildingFrame->running;
}

int BuildingFrame::runningSoFar() { return buildingFrame ? buildingFrame->running : 0; }

View TimelineView(bool paused, const std::function<View(double now)>& content) {
    // A paused timeline still builds its content from the frame's date, but isn't counted as
    // running.
    if (!paused)
        BuildingFrame::timelineRuns();
    return content ? content(currentFrame().date) : EmptyView();
}

} // namespace harbex::ui
