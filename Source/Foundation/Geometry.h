/*
 * Value types for positions, sizes, rectangles and edge insets in double precision, starting at
 * zero and compared exactly, member by member. A Rect stores only its origin and size and works
 * out its edges and centre on each call. Its operations return new values, and negative sizes are
 * kept as given.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace harbex {

// Geometry in points.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // The minimum edges belong to the rectangle and the maximum edges do not: of the spans 0..10
    // and 10..20, only the second holds x = 10.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& other) const {
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    // Negative amounts grow the rectangle. Nothing is clamped: a width of 10 inset by 6 becomes
    // -2, which isEmpty() reports as empty.
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect intersection(const Rect& other) const {
        const double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
        const double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
        // Rectangles that only touch share no area; they give the zero rectangle, not an empty one
        // at the shared edge.
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // An empty operand still counts with its origin: Rect() united with {10, 10, 5, 5} is {0, 0,
    // 15, 15}.
    Rect united(const Rect& other) const {
        const double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
        const double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const EdgeInsets&) const = default;
};

} // namespace harbex
