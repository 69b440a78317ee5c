/*
 * Makes an overlong bar fit by shrinking widgets step by step or by scaling the icon size in
 * proportion. fitWidgets measures again through lengthOf after each step and leaves alone the
 * widget that protectedWidget picks. Sizes are keyed by widget id, so entries sharing an id share
 * one size.
 */
#include "Dock/Layout/DockFitting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harbex {

namespace {

double sizedSeconds(const WidgetConfiguration& widget) {
    return widget.sizedAt ? widget.sizedAt->secondsSince1970 : -std::numeric_limits<double>::infinity();
}

} // namespace

std::optional<UUID> DockFitting::protectedWidget(std::span<const WidgetConfiguration> widgets) {
    const WidgetConfiguration* latest = nullptr;
    for (const auto& widget : widgets) {
        if (!widget.sizedAt)
            continue;
        if (!latest || widget.sizedAt->secondsSince1970 > latest->sizedAt->secondsSince1970)
            latest = &widget;
    }
    if (!latest)
        return std::nullopt;
    return latest->id;
}

DockFitting::WidgetSizeMap DockFitting::fitWidgets(std::span<const WidgetConfiguration> widgets, double limit,
                                                   const LengthOf& lengthOf) {
    WidgetSizeMap sizes;
    for (const auto& widget : widgets)
        sizes.try_emplace(widget.id, widget.fittedSize());
    const auto keep = protectedWidget(widgets);

    double length = lengthOf(sizes);
    while (limit < length) {
        const WidgetConfiguration* oldest = nullptr;
        for (const auto& widget : widgets) {
            if (keep && widget.id == *keep)
                continue;
            if (!smaller(sizes.at(widget.id)))
                continue;
            // The first of equal dates shrinks first. A chosen widget stays the oldest, so it
            // reaches its smallest size before the next one is touched.
            if (!oldest || sizedSeconds(widget) < sizedSeconds(*oldest))
                oldest = &widget;
        }
        if (!oldest)
            break;
        auto& size = sizes.at(oldest->id);
        size = *smaller(size);
        length = lengthOf(sizes);
    }
    return sizes;
}

double DockFitting::fittedIconSize(double iconSize, double length, double limit) {
    if (!(limit < length))
        return iconSize;
    // Size 48 with length 1500 and limit 1200 gives 38.4, floored to 38. The minimum of 16 wins
    // even if the bar then still exceeds the limit.
    return std::max(std::floor(limit * iconSize / length), 16.0);
}

double DockFitting::highlightScale(double percent) {
    if (percent < 0)
        return 1;
    return std::min(percent, 50.0) / 100 + 1;
}

} // namespace harbex
