#pragma once

// Shapes: their kinds, corners, paths, and the fill and stroke a node draws.

#include "Foundation/Geometry.h"
#include "UI/Paint.h"

#include <optional>
#include <vector>

namespace harbex::ui {

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle, ellipse, arc, path };
// How a rounded rectangle turns its corners: a quarter circle, or a continuous curve that leaves
// the edges gently (its curvature grows from nothing) and reaches further along them.
enum class CornerStyle { circular, continuous };

struct PathElement {
    enum class Op { move, line, quad, cubic, close } op = Op::move;
    Point points[3];
};

struct ShapeProps {
    ShapeKind shape = ShapeKind::rectangle;
    double cornerRadius = 0;
    CornerStyle cornerStyle = CornerStyle::circular;
    double startDegrees = 0, endDegrees = 360; // arcs: 0 is 12 o'clock, clockwise
    std::vector<PathElement> path;             // unit coordinates of the frame
    std::optional<Paint> fill;
    std::optional<Paint> stroke;
    double lineWidth = 1;
    bool strokeInside = false; // a border: the stroke is inset by half its width
};

} // namespace harbex::ui
