/*
 * Draws the clock face as a stack of shapes computed from one instant in one time zone. The
 * instant becomes three hand angles, the geometry helper turns each angle and distance into path
 * coordinates, and the body piles dial, ticks, hands and dot from back to front. Nothing is kept
 * between draws.
 */
#include "Widgets/Clock/Views/AnalogClockFace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace harbex {

using namespace ui;

// The hour hand creeps with the minutes: at 15:30:00, h is 3 and f is 0.5, so it stands at 3.5/12
// of a turn (105 degrees) and the minute hand at 180. The second hand moves in whole-second steps.
AnalogClockFace::Angles AnalogClockFace::angles() const {
    const DateComponents parts = Calendar(timeZone).components(date);
    const double s = parts.second;
    const double m = parts.minute;
    const double h = parts.hour % 12;
    const double f = (m + s / 60) / 60;
    const double turn = 2 * std::numbers::pi;
    return {turn * (h + f) / 12, turn * f, turn * s / 60};
}

namespace {

// Converts a point in points to the frame's unit coordinates, which paths use.
struct FaceGeometry {
    // Must stay declared before r, whose initializer reads it.
    Size frame;
    double r = std::min(frame.width, frame.height) / 2;

    Point at(double angle, double distance) const {
        const double x = frame.width / 2 + distance * std::sin(angle);
        // Minus cosine, because y grows downward and angle 0 points up. A side of zero length
        // gives 0 instead of a division by zero.
        const double y = frame.height / 2 - distance * std::cos(angle);
        return {frame.width > 0 ? x / frame.width : 0, frame.height > 0 ? y / frame.height : 0};
    }
};

PathElement move(Point p) { return {PathElement::Op::move, {p, {}, {}}}; }
PathElement line(Point p) { return {PathElement::Op::line, {p, {}, {}}}; }

// Paths stroke with flat ends; a dot as wide as the line at each end rounds them.
View hand(const FaceGeometry& face, double angle, double length, double width, Paint paint) {
    const Point tip = face.at(angle, length);
    // Undoes the unit scaling: the offset of the end dot is in points from the centre.
    const double dx = (tip.x - 0.5) * face.frame.width;
    const double dy = (tip.y - 0.5) * face.frame.height;
    return ZStack({Path({move(face.at(0, 0)), line(tip)}).stroke(paint, width),
                   Circle().fill(paint).frame(width, width), Circle().fill(paint).frame(width, width).offset(dx, dy)});
}

} // namespace

View AnalogClockFace::body(Size frame) const {
    const FaceGeometry face{frame};
    const double r = face.r;
    const Paint primary = Paint(Style::primary);
    std::vector<PathElement> major, minor;
    for (int i = 0; i < 12; ++i) {
        const double angle = 2 * std::numbers::pi * i / 12;
        auto& ticks = i % 3 == 0 ? major : minor;
        ticks.push_back(move(face.at(angle, 0.9 * r)));
        ticks.push_back(line(face.at(angle, (i % 3 == 0 ? 0.74 : 0.82) * r)));
    }
    const Angles hands = angles();
    std::vector<View> layers{
        Ellipse().fill(primary.opacity(0.08)),
        Path(std::move(major)).stroke(primary.opacity(0.55), 1.6),
        Path(std::move(minor)).stroke(primary.opacity(0.55), 0.9),
        hand(face, hands.hour, 0.5 * r, 2.6, primary),
        hand(face, hands.minute, 0.75 * r, 1.8, primary),
    };
    if (showsSeconds)
        layers.push_back(hand(face, hands.second, 0.82 * r, 0.9, Paint(Color::orange)));
    // Added last so that it covers the point where the hands meet.
    layers.push_back(Circle().fill(Paint(Color::orange)).frame(4, 4));
    return ZStack(std::move(layers)).frame(frame.width, frame.height);
}

} // namespace harbex
