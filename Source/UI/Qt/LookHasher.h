#pragma once

// The hash a look is kept by: what a node draws, its decoration and where, as one number
// that the renderer compares between frames. Only the renderer's own sources (UI/Qt)
// include this header.

#include "Foundation/Color.h"
#include "Foundation/Geometry.h"
#include "UI/Paint.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace harbex::ui::raster {

class Hasher {
public:
    void add(std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
    void add(double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        add(bits);
    }
    void add(int v) { add(std::uint64_t(std::int64_t(v))); }
    void add(bool v) { add(std::uint64_t(v)); }
    void add(std::string_view s) { add(std::uint64_t(std::hash<std::string_view>()(s))); }
    void add(const void* p) { add(std::uint64_t(reinterpret_cast<std::uintptr_t>(p))); }
    void add(const Color& c) {
        add(c.redComponent);
        add(c.greenComponent);
        add(c.blueComponent);
        add(c.alpha);
    }
    void add(const Paint& paint, ColorScheme scheme) {
        add(paint.resolved(scheme));
        if (const auto* stops = paint.stops()) {
            add(paint.opacityFactor());
            for (const GradientStop& stop : *stops) {
                add(stop.color);
                add(stop.location);
            }
        }
        if (const auto& g = paint.gradient())
            add(g->start.x), add(g->start.y), add(g->end.x), add(g->end.y);
        if (const auto& g = paint.radial())
            add(g->center.x), add(g->center.y), add(g->startRadius), add(g->endRadius);
        if (const auto& g = paint.angular())
            add(g->center.x), add(g->center.y), add(g->startDegrees);
    }
    void add(const Rect& r) { add(r.minX()), add(r.minY()), add(r.width()), add(r.height()); }
    // A length as it is, or given a unit in 256ths of it: the same drawing at another scale
    // then hashes alike.
    void addLength(double points, double unit) {
        if (unit > 0)
            add(int(std::lround(points / unit * 256)));
        else
            add(points);
    }
    std::uint64_t value() const { return h; }

private:
    std::uint64_t h = 1469598103934665603ull;
};

// A hash kept on a laid-out node, where 0 means "not hashed yet". Only 0 itself is moved:
// setting a bit instead would merge two looks whose last part differed in that bit alone
// (a text that was disabled and now is not).
inline std::uint64_t keptLook(std::uint64_t hash) { return hash != 0 ? hash : 1; }

} // namespace harbex::ui::raster
