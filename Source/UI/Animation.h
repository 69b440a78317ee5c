#pragma once

// How changes move: curves and springs, transitions, value animations,
// keyframes, and the frame clock a scene builds its views with.

#include "Foundation/Geometry.h"
#include "UI/Alignment.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class Curve { linear, easeIn, easeOut, easeInOut, spring };

struct Animation {
    Curve curve = Curve::easeInOut;
    double duration = 0.35;     // seconds (for springs: the response)
    double dampingFraction = 1; // springs only
    double delay = 0;           // seconds

    static Animation linear(double seconds) { return {Curve::linear, seconds}; }
    static Animation easeIn(double seconds) { return {Curve::easeIn, seconds}; }
    static Animation easeOut(double seconds) { return {Curve::easeOut, seconds}; }
    static Animation easeInOut(double seconds = 0.35) { return {Curve::easeInOut, seconds}; }
    static Animation spring(double response = 0.55, double dampingFraction = 0.825) {
        return {Curve::spring, response, dampingFraction};
    }
    Animation delayed(double seconds) const {
        Animation a = *this;
        a.delay = seconds;
        return a;
    }

    // Progress 0…1 (a spring may overshoot) at `elapsed` seconds after the start.
    double progress(double elapsed) const;
    // Seconds until the animation has settled (for springs: within 0.1 % of the end).
    double settleTime() const;
};

// How a node arrives and leaves when it has no counterpart in the other layout.
struct Transition {
    double opacity = 1;           // opacity at the hidden end
    double scale = 1;             // scale at the hidden end
    std::optional<Edge> moveFrom; // slides in from (and out to) this edge of its parent
    std::optional<Edge> moveTo;   // when set, slides out to this edge instead
    Point offset;                 // shift at the hidden end, in points

    static Transition identity() { return {}; }
    static Transition fade() { return {0, 1, std::nullopt}; }
    static Transition scaled(double from) { return {1, from, std::nullopt}; }
    static Transition move(Edge edge) { return {1, 1, edge}; }
    // Comes in from one edge and leaves toward another.
    static Transition move(Edge in, Edge out) { return {1, 1, in, out}; }
    // Comes in from, and leaves toward, a place shifted by (dx, dy).
    static Transition offsetBy(double dx, double dy) { return {1, 1, std::nullopt, std::nullopt, {dx, dy}}; }
    Transition combined(const Transition& other) const {
        return {opacity * other.opacity,
                scale * other.scale,
                moveFrom ? moveFrom : other.moveFrom,
                moveTo ? moveTo : other.moveTo,
                {offset.x + other.offset.x, offset.y + other.offset.y}};
    }
};

// Runs `changes`; every host invalidated meanwhile animates its next rebuild.
void withAnimation(const Animation& animation, const std::function<void()>& changes);
std::optional<Animation> currentTransactionAnimation();

// ---- Animation: value animations, keyframes, time-driven views --------------

// One `.animation(curve, value)` on a node: the subtree's changes animate with
// `animation` when `value` differs from the last build's.
struct ValueAnimation {
    Animation animation;
    std::string value;
};

// One step of a keyframe track: it travels from where the previous step ended
// to `value` in `duration` seconds. Eased curves stretch over the step; a spring
// runs at its own pace and hands on wherever it stands when the step ends.
struct Keyframe {
    double value = 0;
    double duration = 0; // seconds
    Animation curve = Animation::linear(0);

    static Keyframe linear(double value, double seconds) { return {value, seconds, Animation::linear(seconds)}; }
    static Keyframe cubic(double value, double seconds) { return {value, seconds, Animation::easeInOut(seconds)}; }
    static Keyframe spring(double value, double seconds, double response = 0.5, double dampingFraction = 1) {
        return {value, seconds, Animation::spring(response, dampingFraction)};
    }
};

// A value over time: `initial` at the start, then each keyframe in turn.
struct KeyframeTrack {
    double initial = 0;
    std::vector<Keyframe> keyframes;

    double duration() const; // seconds, all keyframes together
    double valueAt(double elapsed) const;
};

// What a keyframe track drives on a node, on top of the node's own look:
// factors for opacity and scale (both axes, or one), degrees for rotation, points for the rest.
enum class KeyframeProperty { opacity, scale, rotation, offsetX, offsetY, blur, scaleX, scaleY };

struct PropertyTrack {
    KeyframeProperty property = KeyframeProperty::scale;
    KeyframeTrack track;
};

// Tracks that play together from the start each time `trigger` changes (not
// when the node first appears); a change while they play starts them again.
struct KeyframeAnimation {
    std::string trigger;
    std::vector<PropertyTrack> tracks;
    double duration() const; // seconds, the longest track
};

// What a scene tells the views while it builds them: the frame clock's date
// and the reduce-motion setting. Outside a scene's build both are zero.
struct FrameContext {
    double date = 0; // seconds since 1970
    bool reduceMotion = false;
};
const FrameContext& currentFrame();

// Makes `context` current while it lives (a scene's rebuild) and counts the
// timelines built meanwhile that want the next frame.
class BuildingFrame {
public:
    explicit BuildingFrame(FrameContext context);
    ~BuildingFrame();
    BuildingFrame(const BuildingFrame&) = delete;
    BuildingFrame& operator=(const BuildingFrame&) = delete;
    const FrameContext& frame() const { return context; }
    int runningTimelines() const { return running; }
    // A timeline that wants the next frame was built (no-op outside a build).
    static void timelineRuns();
    // How many such timelines the build under way has built so far (0 outside a build).
    static int runningSoFar();

private:
    FrameContext context;
    BuildingFrame* previous;
    int running = 0;
};

} // namespace harbex::ui
