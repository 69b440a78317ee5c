#include "Dock/Layout/DockLayoutEngine.h"

#include "Dock/Layout/DockSlotBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace harbex {

namespace {

// The bar keeps this far from both ends of the dock view when it can.
constexpr double viewMargin = 12; // points
// The bump fades out over this many icon sizes on each side of the pointer.
constexpr double bumpReach = 4.25;

struct Interval {
    double start;
    double end;
};

// The integral of the bump's weight (1 + cos(π d / W)) / 2 from the pointer to
// a point at signed distance t.
double bumpIntegral(double t, double reach) {
    const double m = std::min(std::abs(t), reach);
    const double value = m / 2 + reach / (2 * std::numbers::pi) * std::sin(std::numbers::pi * m / reach);
    return t < 0 ? -value : value;
}

// The same, with the integral over the whole reach given (`full`, as bumpIntegral(reach) makes
// it): most of a bar's slots lie past the reach, and each layout asks for every slot twice.
double bumpIntegral(double t, double reach, double full) {
    if (std::abs(t) >= reach)
        return t < 0 ? -full : full;
    return bumpIntegral(t, reach);
}

} // namespace

std::vector<DockSlot> DockLayoutEngine::slots(const DockSlotInput& input, const DockMetrics& metrics,
                                              DockPlacement placement) {
    DockSlotBuilder builder;
    const auto built = builder.build(input, metrics, placement);
    return {built.begin(), built.end()};
}

double DockLayoutEngine::baseLength(std::span<const DockSlot> slots, const DockMetrics& metrics) {
    double total = 0;
    for (const auto& slot : slots)
        total += slot.baseLength;
    const double gaps = slots.empty() ? 0 : static_cast<double>(slots.size() - 1);
    return total + metrics.spacing() * gaps + 2 * metrics.endPad() + metrics.endInset();
}

bool DockLayoutEngine::bumps(std::span<const DockSlot> slots, const DockMetrics& metrics, std::optional<double> cursor,
                             double amount) {
    return !(!cursor || metrics.maxScale - 1 <= 0.001 || amount <= 0.001 || slots.empty());
}

DockLayout DockLayoutEngine::layout(std::span<const DockSlot> slots, const DockMetrics& metrics, double axisLength,
                                    std::optional<double> cursor, double amount, std::optional<double> center) {
    DockLayout result;
    layout(slots, metrics, axisLength, cursor, amount, center, result);
    return result;
}

namespace {

// Where the bar starts: centred in the view, or on `center` while keeping its margins.
double barStartFor(double axisLength, double length, std::optional<double> center) {
    double barStart = (axisLength - length) / 2;
    if (center) {
        barStart = *center - length / 2;
        if (barStart <= viewMargin)
            barStart = viewMargin;
        // A bar longer than the view keeps its margin at the start.
        barStart = std::min(barStart, std::max(axisLength - viewMargin - length, viewMargin));
    }
    return barStart;
}

// The slots at their base lengths from `start`, one spacing apart.
void placeUnmagnified(std::span<const DockSlot> slots, double start, double spacing, DockLayout& into) {
    into.frames.resize(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        into.frames[i] = {start, slots[i].baseLength, 1};
        start += slots[i].baseLength + spacing;
    }
}

// Moves and stretches the slots under the bump around the pointer.
void magnify(std::span<const DockSlot> slots, const DockMetrics& metrics, double pointer, double amount,
             DockLayout& into) {
    const double strength = (metrics.maxScale - 1) * amount;
    const double reach = bumpReach * metrics.iconSize;
    const double full = bumpIntegral(reach, reach);

    // Flat slots take no part in the bump: their stretch of the bar carries no
    // weight. The slots the engine builds all magnify, so this stays empty on
    // the common path and the mapping is one pass.
    static thread_local std::vector<Interval> flat;
    flat.clear();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].magnifies)
            flat.push_back({into.frames[i].start, into.frames[i].start + slots[i].baseLength});
    }

    // How far the bump carries a point away from the pointer, per unit of strength.
    auto weighted = [&](double z) {
        double distance = bumpIntegral(z - pointer, reach, full);
        const double low = std::min(pointer, z);
        const double high = std::max(pointer, z);
        for (const auto& interval : flat) {
            const double from = std::max(interval.start, low);
            const double to = std::min(interval.end, high);
            if (to <= from)
                continue;
            const double overlap = bumpIntegral(to - pointer, reach, full) - bumpIntegral(from - pointer, reach, full);
            distance -= z < pointer ? -overlap : overlap;
        }
        return distance;
    };

    for (std::size_t i = 0; i < slots.size(); ++i) {
        DockSlotFrame& frame = into.frames[i];
        const double base = slots[i].baseLength;
        const double movedStart = frame.start + strength * weighted(frame.start);
        frame.length =
            slots[i].magnifies ? frame.start + base + strength * weighted(frame.start + base) - movedStart : base;
        frame.start = movedStart;
        frame.scale = frame.length / std::max(base, 1.0);
    }
}

// The bump keeps its strength. Near an end of the view (the screen's edges), or further past it
// than the bar already lies, the bar grows inward instead; a bar that grows longer than the view
// runs past both ends, moved only as far as keeps the tile under the pointer in the view.
void keepInView(double barStart, double length, double axisLength, double pointer, DockLayout& into) {
    const double low = std::min(0.0, barStart);
    const double high = std::max(axisLength, barStart + length);
    double shift = into.barStart < low ? low - into.barStart : into.barEnd > high ? high - into.barEnd : 0;
    if (into.barEnd - into.barStart > high - low) {
        std::size_t hovered = 0;
        while (hovered + 1 < into.frames.size() && pointer >= into.frames[hovered].start + into.frames[hovered].length)
            ++hovered;
        const DockSlotFrame& tile = into.frames[hovered];
        const double keepsTile = tile.start < 0                          ? -tile.start
                                 : tile.start + tile.length > axisLength ? axisLength - tile.start - tile.length
                                                                         : 0;
        shift = std::clamp(keepsTile, high - into.barEnd, low - into.barStart);
    }
    if (shift != 0) {
        for (DockSlotFrame& frame : into.frames)
            frame.start += shift;
        into.barStart += shift;
        into.barEnd += shift;
    }
}

} // namespace

void DockLayoutEngine::layout(std::span<const DockSlot> slots, const DockMetrics& metrics, double axisLength,
                              std::optional<double> cursor, double amount, std::optional<double> center,
                              DockLayout& into) {
    const double length = baseLength(slots, metrics);
    const double pad = metrics.endPad();
    const double barStart = barStartFor(axisLength, length, center);
    placeUnmagnified(slots, barStart + pad, metrics.spacing(), into);
    into.barStart = barStart;
    into.barEnd = barStart + length;

    if (!bumps(slots, metrics, cursor, amount))
        return;

    magnify(slots, metrics, *cursor, amount, into);
    into.barStart = into.frames.front().start - pad;
    into.barEnd = into.frames.back().start + into.frames.back().length + pad + metrics.endInset();
    keepInView(barStart, length, axisLength, *cursor, into);
}

} // namespace harbex
