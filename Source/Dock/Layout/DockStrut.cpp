/*
 * Converts the dock's strip from points into whole pixels for the window manager, filling one
 * thickness and one start and end pair for the chosen edge and leaving the other numbers zero. It
 * also tells the dock's own strip apart from other panels at the top.
 */
#include "Dock/Layout/DockStrut.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

// The small tolerance keeps floating-point noise from adding a pixel: 64.0000001 stays 64, while
// 64.2 becomes 65. Negative results become 0 before the unsigned conversion.
std::uint32_t pixels(double points, double scale) {
    return std::uint32_t(std::max(0.0, std::ceil(points * scale - 1e-6)));
}
std::uint32_t first(double points, double scale) {
    return std::uint32_t(std::max(0.0, std::floor(points * scale + 1e-6)));
}
// The last pixel of a span that ends at `points` (exclusive).
std::uint32_t last(double points, double scale) { return std::max<std::uint32_t>(pixels(points, scale), 1) - 1; }

} // namespace

std::array<std::uint32_t, 12> DockStrut::partial(DockPlacement edge, const Rect& strip, Size desktop, double scale) {
    std::array<std::uint32_t, 12> values{};
    switch (edge) {
    case DockPlacement::left:
        values[0] = pixels(strip.maxX(), scale);
        values[4] = first(strip.minY(), scale);
        // At scale 2 a strip from y 100 to 500 gives 200 and 999, the end being inclusive.
        values[5] = last(strip.maxY(), scale);
        break;
    case DockPlacement::right:
        values[1] = pixels(desktop.width - strip.minX(), scale);
        values[6] = first(strip.minY(), scale);
        values[7] = last(strip.maxY(), scale);
        break;
    case DockPlacement::top:
        values[2] = pixels(strip.maxY(), scale);
        values[8] = first(strip.minX(), scale);
        values[9] = last(strip.maxX(), scale);
        break;
    case DockPlacement::bottom:
        values[3] = pixels(desktop.height - strip.minY(), scale);
        values[10] = first(strip.minX(), scale);
        values[11] = last(strip.maxX(), scale);
        break;
    }
    return values;
}

// Half a point of slack absorbs rounding. With ownTop 40, an inset of 40.3 gives seenWithout, and
// one of 60 is returned as it is.
double DockStrut::othersTopInset(double visibleInset, double ownTop, double seenWithout) {
    if (ownTop > 0 && visibleInset <= ownTop + 0.5)
        return seenWithout;
    return visibleInset;
}

} // namespace harbex
